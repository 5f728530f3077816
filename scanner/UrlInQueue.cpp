#include "scanner/UrlInQueue.h"

#include <stdexcept>
#include <utility>

#include "platform/HostRateLimiter.h"

namespace korvel::scanner {

void TUrlInQueue::Add(std::string Url, std::string Referer, int Depth, int RetryCount,
                      int NextChain) {
    std::string host = platform::HostRateLimiter::HostKey(Url);
    entries_.push_back(Entry{std::move(Url),
                             TUrlObject{RetryCount, Depth, std::move(Referer), NextChain},
                             std::move(host)});
}

void TUrlInQueue::Delete(int Position) {
    if (Position < 0 || Position >= Count()) {
        throw std::out_of_range("TUrlInQueue::Delete: position out of range");
    }
    entries_.erase(entries_.begin() + Position);
}

}  // namespace korvel::scanner
