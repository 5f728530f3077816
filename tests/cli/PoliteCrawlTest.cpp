/*
 * Runs korvel-cli scan against a Site of scripted answers to check its politeness options. These
 * cover cookies, user agent and extra headers scoped to their host and path, and a malformed
 * cookie file stopping the run. They also cover Retry-After waits cut by --retry-after-cap, a
 * per-host --rate, and robots.txt obeyed only with --robots-obey. The fixture's ScriptedServer
 * forwards every request to site_, and each test fills site_ before calling Scan. The checks then
 * filter server_.Requests() by PathOf, method or Host and compare arrival times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string PathOf(const Request& request) {
    std::string target = request.target;
    if (const auto scheme = target.find("://"); scheme != std::string::npos) {
        target = target.substr(target.find('/', scheme + 3));
    }
    return target.substr(0, target.find('?'));
}

// A picture site: answers HEAD with the length only, GET with the bytes;
// pages and pictures by path, 404 for the rest.
class Site {
public:
    void Page(const std::string& path, std::string html,
              std::vector<std::pair<std::string, std::string>> headers = {}) {
        // The headers are taken by value so Content-Type text/html can be appended after the
        // caller's own.
        headers.emplace_back("Content-Type", "text/html");
        answers_[path] = {std::move(headers), std::move(html)};
    }
    void Picture(const std::string& path, std::string bytes) {
        answers_[path] = {{{"Content-Type", "image/jpeg"}}, std::move(bytes)};
    }
    // The first `count` requests of `path` get `status` with this Retry-After.
    void Pause(const std::string& path, int count, int status, std::string retryAfter) {
        pauses_[path] = {count, status, std::move(retryAfter)};
    }
    Reply Answer(const Request& request) {
        const std::string path = PathOf(request);
        // A pause rule wins over the stored answer, even for an unknown path. It counts down on
        // every request for its path, HEAD or GET alike, so Pause(path, 2, ...) refuses the first
        // two and lets the third through.
        if (auto pause = pauses_.find(path); pause != pauses_.end() && pause->second.left > 0) {
            --pause->second.left;
            return Reply::Http(pause->second.status, {{"Retry-After", pause->second.retryAfter}},
                               "", true);
        }
        const auto found = answers_.find(path);
        if (found == answers_.end()) {
            return Reply::Html("<html>not here</html>", 404);
        }
        auto headers = found->second.headers;
        // The headers are copied so the stored list does not grow with each request. A HEAD gets
        // the body's length as Content-Length with an empty body.
        if (request.method == "HEAD") {
            headers.emplace_back("Content-Length", std::to_string(found->second.body.size()));
            return Reply::Http(200, headers, "");
        }
        return Reply::Http(200, headers, found->second.body);
    }

private:
    struct Answer_ {
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };
    struct PauseRule {
        // The number of requests still to refuse; at zero the path answers normally.
        int left = 0;
        int status = 503;
        std::string retryAfter;
    };
    std::map<std::string, Answer_> answers_;
    std::map<std::string, PauseRule> pauses_;
};

class PoliteCrawlTest : public ::testing::Test {
protected:
    // The handler reaches site_ through this, which is why site_ is declared, and so constructed,
    // before server_.
    PoliteCrawlTest() : server_([this](const Request& request) { return site_.Answer(request); }) {}
    ~PoliteCrawlTest() override {
        // The server is stopped before the folder is removed and before site_ is destroyed along
        // with the other members.
        server_.Stop();
        RemoveTree(folder_);
    }

    ProgramRun Scan(std::vector<std::string> args, const std::string& path) {
        // Every scan gets --save-dir, with the address appended after the test's own options.
        // Tests that download create saveDir_ themselves first.
        args.insert(args.begin(), {"scan", "--save-dir", saveDir_});
        args.push_back(server_.Url(path));
        return RunCli(args, folder_, 60s);
    }
    std::vector<Request> RequestsOf(const std::string& path, const std::string& method) const {
        std::vector<Request> found;
        for (const Request& request : server_.Requests()) {
            if (PathOf(request) == path && request.method == method) {
                found.push_back(request);
            }
        }
        return found;
    }
    double SecondsBetween(const Request& a, const Request& b) const {
        return std::chrono::duration<double>(b.arrived - a.arrived).count();
    }
    std::string Local() const { return "http://localhost:" + std::to_string(server_.Port()); }

    Site site_;
    ScriptedServer server_;
    // folder_ must stay declared before saveDir_, which is built from it.
    std::string folder_ = MakeTempDir("korvel-polite");
    std::string saveDir_ = folder_ + "/save";
};

TEST_F(PoliteCrawlTest, CookiesAgentAndHeadersGoWithEveryRequestKindToTheirSiteOnly) {
    std::filesystem::create_directories(saveDir_);
    site_.Page("/gallery/index.html",
               "<html><body><img src=p.jpg><img src=/top.jpg>"
               "<img src=" +
                   Local() + "/gallery/l.jpg></body></html>",
               {{"Set-Cookie", "visit=v1; Path=/"}});
    site_.Picture("/gallery/p.jpg", Pattern(3000, 1));
    site_.Picture("/top.jpg", Pattern(2000, 2));
    site_.Picture("/gallery/l.jpg", Pattern(1000, 3));
    const std::string cookies = folder_ + "/cookies.txt";
    WriteText(cookies,
              "# Netscape HTTP Cookie File\n"
              "127.0.0.1\tFALSE\t/gallery\tFALSE\t0\tsid\tabc\n"
              "#HttpOnly_127.0.0.1\tFALSE\t/gallery\tFALSE\t0\tkey\tk1\n"
              "localhost\tFALSE\t/\tFALSE\t0\tother\txyz\n");
    const std::string saved = folder_ + "/saved.txt";
    const ProgramRun run =
        Scan({"--download", "--link-report", "all", "--cookies", cookies, "--save-cookies", saved,
              "--user-agent", "KorvelTest/1.0", "--header", "X-Test: yes", "--header",
              "Referer: http://ref.example/"},
             "/gallery/index.html");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto requests = server_.Requests();
    // The page, 3 sizes and 3 GETs: a download whose size was asked asks nothing more.
    ASSERT_GE(requests.size(), 7u);
    for (const Request& request : requests) {
        const std::string path = PathOf(request);
        const std::string cookie = request.Header("Cookie");
        const std::string what = request.method + " " + request.Header("Host") + path;
        EXPECT_EQ(request.Header("User-Agent"), "KorvelTest/1.0") << what;
        EXPECT_EQ(request.Header("X-Test"), "yes") << what;
        EXPECT_EQ(request.Header("Referer"), "http://ref.example/") << what;
        // Both names reach one server, so only the Host header tells them apart.
        const bool toLocalhost = request.Header("Host").rfind("localhost", 0) == 0;
        if (toLocalhost) {
            EXPECT_EQ(cookie, "other=xyz") << what;  // never the other host's
            continue;
        }
        EXPECT_EQ(cookie.find("other="), std::string::npos) << what;
        const bool underGallery = path.rfind("/gallery/", 0) == 0;
        // sid and key must go to exactly the paths under /gallery/, so /top.jpg gets neither.
        EXPECT_EQ(cookie.find("sid=abc") != std::string::npos, underGallery) << what << cookie;
        EXPECT_EQ(cookie.find("key=k1") != std::string::npos, underGallery) << what << cookie;
        if (path != "/gallery/index.html") {
            // Set by the site with the page, kept for the rest of the search.
            EXPECT_NE(cookie.find("visit=v1"), std::string::npos) << what;
        }
    }
    EXPECT_EQ(RequestsOf("/gallery/p.jpg", "GET").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(saveDir_ + "/p.jpg"));
    EXPECT_TRUE(std::filesystem::exists(saveDir_ + "/l.jpg"));

    // The written jar holds the loaded cookies, keeps the HttpOnly prefix and adds visit from the
    // page.
    const std::string written = ReadText(saved);
    EXPECT_NE(written.find("\tsid\tabc"), std::string::npos) << written;
    EXPECT_NE(written.find("#HttpOnly_127.0.0.1"), std::string::npos) << written;
    EXPECT_NE(written.find("\tvisit\tv1"), std::string::npos) << written;
    // The file given was only read.
    EXPECT_EQ(ReadText(cookies).find("visit"), std::string::npos);
}

TEST_F(PoliteCrawlTest, ABadCookieLineStopsTheSearchNamingTheFileAndLine) {
    site_.Page("/index.html", "<img src=a.jpg>");
    // The space in the file name checks that the error quotes the whole path.
    const std::string cookies = folder_ + "/bad cookies.txt";
    WriteText(cookies,
              "# Netscape HTTP Cookie File\n"
              "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc\n"
              "127.0.0.1 FALSE / FALSE 0 spaces instead-of-tabs\n");
    const ProgramRun run = Scan({"--cookies", cookies}, "/index.html");
    EXPECT_EQ(run.exitCode, 2);
    // The count includes the header comment, so the third line, with spaces instead of tabs, is
    // the one named.
    EXPECT_NE(run.err.find("\"" + cookies + "\" line 3: expected 7 fields"), std::string::npos)
        << run.err;
    // No request at all is made, because the cookie file is rejected before the page is fetched.
    EXPECT_EQ(server_.RequestCount(), 0u);
}

// HttpDateIn(3) read back lies 2 to 3 s ahead, since the date holds whole seconds only.
std::string HttpDateIn(int seconds) {
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

TEST_F(PoliteCrawlTest, RetryAfterPausesPagesSizesAndDownloadsWithinTheCap) {
    std::filesystem::create_directories(saveDir_);
    site_.Page("/index.html", "<img src=a.jpg><img src=b.jpg>");
    site_.Picture("/a.jpg", Pattern(2000, 1));
    site_.Picture("/b.jpg", Pattern(2000, 2));
    // Pause rules count every request, so a's 429 and b's two 503s land on their HEAD size
    // questions. b's asked 3600 s is cut by the cap of 2.
    site_.Pause("/index.html", 1, 503, "1");       // seconds
    site_.Pause("/a.jpg", 1, 429, HttpDateIn(3));  // a date: 2 to 3 s from now
    site_.Pause("/b.jpg", 2, 503, "3600");         // beyond the cap of 2
    const auto start = Clock::now();
    const ProgramRun run =
        Scan({"--download", "--retry-after-cap", "2", "--concurrency", "1"}, "/index.html");
    // b is still busy after its size request's second try: a failed row.
    ASSERT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("korvel-cli: " + server_.Url("/b.jpg") +
                           ": HTTP status 503 Service Unavailable"),
              std::string::npos)
        << run.err;
    // The 30 s bound shows the 3600 s wait was never taken.
    EXPECT_LT(Clock::now() - start, 30s);

    const auto pages = RequestsOf("/index.html", "GET");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GE(SecondsBetween(pages[0], pages[1]), 0.9);
    EXPECT_LT(SecondsBetween(pages[0], pages[1]), 2.5);

    const auto aSizes = RequestsOf("/a.jpg", "HEAD");
    ASSERT_GE(aSizes.size(), 2u);  // the size request's 429, its second try, the download's HEAD
    EXPECT_GE(SecondsBetween(aSizes[0], aSizes[1]), 1.0);  // the date's second is cut off
    EXPECT_LT(SecondsBetween(aSizes[0], aSizes[1]), 2.5);  // and capped at 2

    // b: the size request's 503 and second try, both HEADs; capped at 2 s each.
    const auto bHeads = RequestsOf("/b.jpg", "HEAD");
    ASSERT_GE(bHeads.size(), 2u);
    // With 3600 capped to 2, the second HEAD comes about 2 s after the first. Refused again, b
    // fails and is never fetched with GET.
    EXPECT_GE(SecondsBetween(bHeads[0], bHeads[1]), 1.9);
    EXPECT_LT(SecondsBetween(bHeads[0], bHeads[1]), 3.5);

    std::printf(
        "waits: page %.3f s (asked 1), size %.3f s (a date 2-3 s ahead, cap 2), "
        "size %.3f s (asked 3600, cap 2)\n",
        SecondsBetween(pages[0], pages[1]), SecondsBetween(aSizes[0], aSizes[1]),
        SecondsBetween(bHeads[0], bHeads[1]));
    EXPECT_EQ(ReadText(saveDir_ + "/a.jpg"), Pattern(2000, 1));
    EXPECT_TRUE(RequestsOf("/b.jpg", "GET").empty());
}

TEST_F(PoliteCrawlTest, ADownloadWaitsForTheRetryAfterOfItsGet) {
    std::filesystem::create_directories(saveDir_);
    site_.Page("/index.html", "<img src=a.jpg>");
    site_.Picture("/a.jpg", Pattern(5000, 4));
    const ProgramRun first = Scan({}, "/index.html");  // sizes only
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Now the download's GET (after its HEAD) is asked to wait a second.
    const std::size_t before = server_.RequestCount();
    // count is the lambda's own state, so only the first GET of /a.jpg gets the 503. The HEAD and
    // every later request go to site_ as before.
    server_.SetHandler([this, count = 0](const Request& request) mutable {
        if (PathOf(request) == "/a.jpg" && request.method == "GET" && count++ == 0) {
            return Reply::Http(503, {{"Retry-After", "1"}}, "busy");
        }
        return site_.Answer(request);
    });
    const ProgramRun run = Scan({"--download"}, "/index.html");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Request> gets;
    const auto all = server_.Requests();
    for (std::size_t i = before; i < all.size(); ++i) {
        if (PathOf(all[i]) == "/a.jpg" && all[i].method == "GET") {
            gets.push_back(all[i]);
        }
    }
    ASSERT_EQ(gets.size(), 2u);
    // The lower bound shows the refused GET's 1 s was honoured, and 3.0 s shows it was not
    // stretched much further.
    EXPECT_GE(SecondsBetween(gets[0], gets[1]), 0.9);
    std::printf("download GET waited %.3f s (asked 1)\n", SecondsBetween(gets[0], gets[1]));
    EXPECT_LT(SecondsBetween(gets[0], gets[1]), 3.0);
    EXPECT_EQ(ReadText(saveDir_ + "/a.jpg"), Pattern(5000, 4));
}

// When the requests for one Host arrived, in order.
std::vector<Clock::time_point> Arrivals(const std::vector<Request>& requests,
                                        const std::string& hostPrefix) {
    std::vector<Clock::time_point> times;
    for (const Request& request : requests) {
        if (request.Header("Host").rfind(hostPrefix, 0) == 0) {
            times.push_back(request.arrived);
        }
    }
    // Sorting makes the gaps below compare neighbours in time, whatever order the log keeps.
    std::sort(times.begin(), times.end());
    return times;
}

// The shortest time between two requests, in seconds.
double ShortestGap(const std::vector<Clock::time_point>& times) {
    // With fewer than two arrivals there is no gap and 1e9 is returned, which passes any lower
    // bound.
    double shortest = 1e9;
    for (std::size_t i = 1; i < times.size(); ++i) {
        shortest =
            std::min(shortest, std::chrono::duration<double>(times[i] - times[i - 1]).count());
    }
    return shortest;
}

// The most requests that arrived within any one second.
std::size_t MostInOneSecond(const std::vector<Clock::time_point>& times) {
    std::size_t most = 0;
    // Each arrival opens a one-second window, and j walks to the first arrival outside it. At 4 a
    // second, arrivals at 0, 0.25, 0.5 and 0.75 count 4. A fifth at 1.0 falls outside unless it
    // arrived a little early.
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::size_t j = i;
        while (j < times.size() && times[j] - times[i] < 1s) {
            ++j;
        }
        most = std::max(most, j - i);
    }
    return most;
}

TEST_F(PoliteCrawlTest, TheRateLimitHoldsPerHostForAllRequestKinds) {
    std::filesystem::create_directories(saveDir_);
    std::string html = "<html><body>";
    for (int i = 0; i < 6; ++i) {
        site_.Picture("/p" + std::to_string(i) + ".jpg", Pattern(500, i));
        html += "<img src=p" + std::to_string(i) + ".jpg>";
        html += "<img src=" + Local() + "/p" + std::to_string(i) + ".jpg>";
    }
    site_.Page("/index.html", html + "</body></html>");
    const auto start = Clock::now();
    const ProgramRun run = Scan(
        {"--rate", "4", "--download", "--parallel", "4", "--link-report", "all"}, "/index.html");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto requests = server_.Requests();
    // Per host 6 sizes and 6 GETs, and the page on one of them.
    ASSERT_GE(requests.size(), 2u * 12u + 1u);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const auto times = Arrivals(requests, host);
        // 250 ms apart when sent; the way to the server (a first try of
        // localhost over IPv6, say) may shift one arrival by some 50 ms.
        EXPECT_GE(ShortestGap(times), 0.15) << host;
        // A window may hold a fifth request only by that little at its edge.
        EXPECT_LE(MostInOneSecond(times), 5u) << host;
        std::printf("%s: %zu requests, shortest gap %.3f s, most in one second %zu\n", host,
                    times.size(), ShortestGap(times), MostInOneSecond(times));
    }
    // 13 requests to one host at 4 a second take at least 3 s; the two
    // hosts go side by side, not one after the other.
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 2.9);
    EXPECT_LT(took, 9.0 + 4.0);
}

TEST_F(PoliteCrawlTest, RobotsTxtIsObeyedOnlyWhenAsked) {
    std::filesystem::create_directories(saveDir_);
    // y.jpg is linked only from the disallowed page, so obeying robots.txt must stop before y.jpg
    // is even found.
    site_.Page("/index.html",
               "<a href=private/page.html>p</a><a href=open.html>o</a><img src=private/x.jpg>");
    site_.Page("/private/page.html", "<img src=y.jpg>");
    site_.Page("/open.html", "<img src=z.jpg>");
    site_.Picture("/private/x.jpg", Pattern(100, 1));
    site_.Picture("/private/y.jpg", Pattern(100, 2));
    site_.Picture("/z.jpg", Pattern(100, 3));
    site_.Page("/robots.txt", "User-agent: *\nDisallow: /private/\n",
               {{"Content-Type", "text/plain"}});
    const ProgramRun obeyed = Scan({"--robots-obey", "--download"}, "/index.html");
    // Any exit but 2, the code the bad cookie file gave; the refused rows may make it 1.
    ASSERT_NE(obeyed.exitCode, 2) << obeyed.err;
    // No request of any method may touch /private/, not even a HEAD for size.
    for (const Request& request : server_.Requests()) {
        EXPECT_NE(PathOf(request).rfind("/private/", 0), 0u)
            << request.method << " " << PathOf(request);
    }
    // robots.txt is fetched once for the host, not once per request.
    EXPECT_EQ(RequestsOf("/robots.txt", "GET").size(), 1u);
    EXPECT_EQ(ReadText(saveDir_ + "/z.jpg"), Pattern(100, 3));
    EXPECT_NE(obeyed.err.find("robots.txt does not allow it"), std::string::npos) << obeyed.err;

    // The requests from here on belong to the run without --robots-obey, which must reach the
    // private page.
    const std::size_t before = server_.RequestCount();
    const ProgramRun ignored = Scan({}, "/index.html");
    ASSERT_EQ(ignored.exitCode, 0) << ignored.err;
    const auto all = server_.Requests();
    EXPECT_TRUE(std::any_of(all.begin() + static_cast<long>(before), all.end(),
                            [](const Request& r) { return PathOf(r) == "/private/page.html"; }));
}

}  // namespace
}  // namespace korvel::test
