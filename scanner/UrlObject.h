#pragma once

#include <string>

namespace korvel::scanner {

// One queued URL's companions in the fetch queue.
struct TUrlObject {
    int RetryCount = 0;   // failed attempts so far (0 for a new URL)
    int Depth = 1;        // crawl depth: 1 for the starting URL
    std::string Referer;  // referring URL sent with the request
    // Pages of a chain of "next page" links behind this one that were
    // followed at the chain's depth (0: not reached through a next link).
    int NextChain = 0;
};

}  // namespace korvel::scanner
