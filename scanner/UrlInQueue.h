#pragma once

#include <deque>
#include <string>

#include "scanner/UrlObject.h"

namespace korvel::scanner {

// The scheduler's fetch queue: URLs in insertion order, each with its
// TUrlObject. Duplicates are not detected here; the scanner's visited list
// keeps them out.
class TUrlInQueue {
public:
    void Add(std::string Url, std::string Referer, int Depth, int RetryCount, int NextChain = 0);
    // Removes the entry at Position (0 is the oldest).
    void Delete(int Position);
    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }

    const std::string& Url(int Position) const { return entries_.at(Position).url; }
    const TUrlObject& Object(int Position) const { return entries_.at(Position).object; }
    // The key of the URL's host for pacing (HostRateLimiter::HostKey).
    const std::string& Host(int Position) const { return entries_.at(Position).host; }

private:
    struct Entry {
        std::string url;
        TUrlObject object;
        std::string host;
    };
    // Taken from the front on every fetch, so a deque rather than a vector.
    std::deque<Entry> entries_;
};

}  // namespace korvel::scanner
