#pragma once

#include <string>

namespace korvel::scanner {

// One queued URL's companions in the fetch queue.
struct TUrlObject {
    int RetryCount = 0;   // failed attempts so far (0 for a new URL)
    int Depth = 1;        // crawl depth: 1 for the starting URL
    std::string Referer;  // referring URL sent with the request
};

}  // namespace korvel::scanner
