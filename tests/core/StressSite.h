#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ScriptedServer.h"

namespace korvel::test {

// Two small sites on one server on 127.0.0.1 for the lifecycle stress
// tests, under "/a/" and "/b/": a start page with pictures and links to six
// pages of one picture each, so that every search takes all the scanner's
// fetch slots (an idle slot keeps the last search's request context).
// Every answer keeps its connection open, as common servers do, so that
// the download bar keeps connections between files and between searches.
// Pictures come in small chunks, so that a download is still running when
// the next step comes; they carry an ETag and honour Range with If-Range,
// so that a stopped file resumes. The picture "flaky.jpg" of each site
// fails every other GET with a 500, which gives the retry something to do.
class StressSite {
public:
    StressSite();

    // "http://127.0.0.1:PORT/a/" for site 0, ".../b/" for site 1.
    std::string Start(int site) const;
    // The site (0 or 1) that `url` belongs to, or -1.
    int SiteOf(const std::string& url) const;
    // The bytes the server gives for the picture at `url` ("" when none).
    const std::string* Picture(const std::string& url) const;
    // Every picture address of `site`.
    std::vector<std::string> Pictures(int site) const;

    ScriptedServer& Server() { return server_; }

private:
    struct Content {
        std::map<std::string, std::string> pages;     // path -> html
        std::map<std::string, std::string> pictures;  // path -> bytes
    };
    static Content MakeContent();
    Reply Answer(const Request& request);

    // Made before the server starts, only read afterwards.
    const Content content_;
    std::atomic<int> flakyGets_{0};
    ScriptedServer server_;
};

}  // namespace korvel::test
