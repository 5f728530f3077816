/*
 * Serves two small in-memory sites through a ScriptedServer whose handler is Answer. The
 * constructor builds every page and picture first, and Answer only reads them. Answer serves HTML
 * pages, and it serves pictures with an ETag, HEAD, Range with If-Range, a 416 past the end and
 * slow chunked delivery. One picture name fails every other GET. Start, SiteOf, Picture and
 * Pictures turn the server's URLs back into site indexes and picture bytes, so a test can check
 * downloaded files against the bytes served.
 */
#include "tests/core/StressSite.h"

#include <chrono>
#include <cstdlib>

#include "tests/support/TestBytes.h"

namespace korvel::test {

namespace {

// Path prefixes for site 0 and site 1; Start and Pictures index this array directly, and SiteOf
// loops over exactly these two.
constexpr const char* kSites[] = {"/a/", "/b/"};
// The same names on both sites: a new search meets the last one's files.
constexpr const char* kNames[] = {"one.jpg", "two.jpg", "three.jpg", "four.jpg", "flaky.jpg"};
// One picture on each further page: a search fetches six pages at once, so
// that it takes every one of the scanner's fetch slots.
constexpr const char* kPageNames[] = {"five.jpg",  "six.jpg",  "seven.jpg",
                                      "eight.jpg", "nine.jpg", "ten.jpg"};

// The tag depends only on the path, not the bytes, so it stays the same for every request in one
// process run; the exact comparison with If-Range in Answer relies on that.
std::string ETagOf(const std::string& path) {
    return "\"" + std::to_string(std::hash<std::string>{}(path)) + "\"";
}

// An answer that says the connection stays open, and keeps it open.
Reply KeptAlive(int status, std::vector<std::pair<std::string, std::string>> headers,
                std::string body, bool withLength = true) {
    // Both the header and the keepAlive flag are set, so the client is told the connection stays
    // open and the server does keep it open.
    headers.emplace_back("Connection", "keep-alive");
    Reply reply = Reply::Http(status, std::move(headers), std::move(body), withLength);
    reply.keepAlive = true;
    return reply;
}

}  // namespace

// content_ is declared before server_, so MakeContent has finished before the handler can first
// run Answer.
StressSite::StressSite()
    : content_(MakeContent()),
      server_([this](const Request& request) { return Answer(request); }) {}

// The seed runs across both sites: 1 to 11 for "/a/" and 12 to 22 for "/b/", so pictures with the
// same name differ between sites. For example, seed 1 gives 12000 + 8000*1 = 20000 bytes and seed
// 5 gives 12000.
StressSite::Content StressSite::MakeContent() {
    Content content;
    unsigned seed = 1;
    for (const char* site : kSites) {
        const std::string prefix = site;
        std::string start = "<html><body>\n";
        for (const char* name : kNames) {
            // 12 to 44 KB: a few dozen chunks each.
            content.pictures[prefix + name] = Pattern(12000 + 8000 * (seed % 5), seed);
            ++seed;
            start += "<img src=\"" + std::string(name) + "\">\n";
        }
        for (int page = 0; page < 6; ++page) {
            const std::string name = "p" + std::to_string(page + 1) + ".html";
            start += "<a href=\"" + name + "\">more</a>\n";
            content.pictures[prefix + kPageNames[page]] = Pattern(12000 + 8000 * (seed % 5), seed);
            ++seed;
            content.pages[prefix + name] =
                "<html><body><img src=\"" + std::string(kPageNames[page]) + "\"></body></html>";
        }
        // The start page's key is the bare prefix, so a request for "/a/" itself finds it.
        content.pages[prefix] = start + "</body></html>";
    }
    return content;
}

std::string StressSite::Start(int site) const {
    return server_.Url(kSites[site]);
}

// Matches by prefix of the full start URL, so any address on another path or port gives -1.
int StressSite::SiteOf(const std::string& url) const {
    for (int site = 0; site < 2; ++site) {
        if (url.rfind(Start(site), 0) == 0) {
            return site;
        }
    }
    return -1;
}

// Returns nullptr for another host or port and for any unknown path; a found pointer points into
// the const content and lives as long as this object.
const std::string* StressSite::Picture(const std::string& url) const {
    const std::string base = server_.BaseUrl();
    if (url.rfind(base, 0) != 0) {
        return nullptr;
    }
    const auto found = content_.pictures.find(url.substr(base.size()));
    return found == content_.pictures.end() ? nullptr : &found->second;
}

// The map is ordered, so the addresses come back sorted by path.
std::vector<std::string> StressSite::Pictures(int site) const {
    std::vector<std::string> urls;
    for (const auto& [path, bytes] : content_.pictures) {
        if (path.rfind(kSites[site], 0) == 0) {
            urls.push_back(server_.Url(path));
        }
    }
    return urls;
}

Reply StressSite::Answer(const Request& request) {
    const auto& pages = content_.pages;
    const auto& pictures = content_.pictures;
    // Drops any query, e.g. "/a/p1.html?x=1" becomes "/a/p1.html"; with no '?', find gives npos
    // and the whole target is kept.
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (const auto page = pages.find(path); page != pages.end()) {
        return KeptAlive(200, {{"Content-Type", "text/html"}}, page->second);
    }
    const auto picture = pictures.find(path);
    if (picture == pictures.end()) {
        return KeptAlive(404, {{"Content-Type", "text/html"}}, "not here");
    }
    const std::string& body = picture->second;
    const std::string length = std::to_string(body.size());
    const std::string etag = ETagOf(path);
    const std::vector<std::pair<std::string, std::string>> common{
        {"Content-Type", "image/jpeg"},
        {"ETag", etag},
        {"Last-Modified", "Mon, 07 Dec 2026 10:00:00 GMT"},
        {"Accept-Ranges", "bytes"}};
    if (request.method == "HEAD") {
        auto headers = common;
        headers.emplace_back("Content-Length", length);
        // The body is empty but Content-Length gives the full picture size; withLength is false so
        // that this header stands alone.
        return KeptAlive(200, headers, "", false);
    }
    // HEAD has already returned, so only GETs count. One counter serves both sites, and fetch_add
    // returns the old value, so the 1st, 3rd, 5th... GET of any flaky.jpg gets the 500.
    if (path.size() >= 9 && path.compare(path.size() - 9, 9, "flaky.jpg") == 0 &&
        flakyGets_.fetch_add(1) % 2 == 0) {
        return KeptAlive(500, {{"Content-Type", "text/html"}}, "try again");
    }
    // A negative start means no range was asked for, and the whole file is sent.
    long long start = request.RangeStart();
    const std::string ifRange = request.Header("If-Range");
    // An empty If-Range keeps the range; only a different tag drops it.
    if (!ifRange.empty() && ifRange != etag) {
        start = -1;  // changed since: the whole file
    }
    Reply reply;
    if (start < 0) {
        reply = KeptAlive(200, common, body);
    } else if (static_cast<std::size_t>(start) >= body.size()) {
        reply = KeptAlive(416, {{"Content-Range", "bytes */" + length}}, "");
    } else {
        auto headers = common;
        // A start of 4000 on 20000 bytes gives "bytes 4000-19999/20000" and a 16000-byte body.
        headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                  std::to_string(body.size() - 1) + "/" + length);
        reply = KeptAlive(206, headers, body.substr(static_cast<std::size_t>(start)));
    }
    // About a tenth of a second per picture or more.
    reply.chunkSize = 2048;
    // These two settings apply to the 200, 206 and 416 replies; a 20000-byte picture goes out as
    // ten pieces of at most 2048 bytes.
    reply.chunkDelay = std::chrono::milliseconds(8);
    return reply;
}

}  // namespace korvel::test
