#pragma once

#include <string>
#include <vector>

namespace korvel::scanner {

// Where a crawl stands, so that it can go on later from there: every URL
// it has met and the URLs it still has to fetch (those being fetched at
// the moment count among them).
struct TScanState {
    struct TVisited {
        std::string Url;
        bool Page = false;  // a page to scan (the visited list's object 1)
    };
    struct TQueued {
        std::string Url;
        std::string Referer;
        int Depth = 1;
        int NextChain = 0;  // see TUrlObject::NextChain
    };
    std::vector<TVisited> VisitedUrls;
    std::vector<std::string> VisitedHosts;
    std::vector<TQueued> Queue;
};

}  // namespace korvel::scanner
