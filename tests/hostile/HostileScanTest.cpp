// The scanner against servers that misbehave. Every case must end with a
// clear result (the page's links, or an error for its address), within a
// bounded time and, without sanitizers, with bounded memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/Dispatcher.h"
#include "scanner/HtmlText.h"
#include "scanner/HttpScan.h"
#include "tests/hostile/HostileServers.h"
#include "tests/hostile/PeakMemory.h"
#include "tests/hostile/StreamingServer.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::scanner {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::Reply;
using test::ScriptedServer;
using test::StreamedAnswer;

using Servers = test::HostileServers;

// What a scan made of a site.
struct ScanOutcome {
    // The address the scan started from; Url builds the addresses the checks expect from its
    // scheme and host.
    std::string start;
    bool ended = false;
    std::chrono::milliseconds took{0};
    std::vector<std::string> links;    // UrlFound, in order
    std::vector<std::string> errors;   // the Url of each OnError
    std::vector<std::string> reasons;  // the Message of each OnError
    std::vector<std::string> pages;    // the Url of each OnPageReceived
    std::int64_t memoryGrowthMiB = 0;

    std::string Url(const std::string& path) const {
        return start.substr(0, start.find('/', 7)) + path;
    }
};

// Cases give the trailing fields by position, so "60, 64" sets timeOutSeconds and memoryMiB, and
// "10, 16, 30s, 1 << 20" sets all four; reordering these fields changes every such case.
struct ScanCase {
    const char* name;
    std::function<std::string(Servers&)> serve;  // returns the starting address
    std::function<void(const ScanOutcome&, Servers&)> check;
    int timeOutSeconds = 10;      // the scanner's TimeOut for each page
    std::int64_t memoryMiB = 16;  // bound of the peak memory growth
    // Wall-clock bound on the whole scan, which RunUntil is given; going past it leaves
    // outcome.ended false.
    std::chrono::seconds limit = 30s;
    std::int64_t maxPageBytes = TRequestSettings::kDefaultMaxPageBytes;
};

// Runs a scan to its end with one retry per page, recording every event.
ScanOutcome RunScan(const std::string& start, const ScanCase& c) {
    platform::Dispatcher dispatcher;
    THttpScan scan(dispatcher, [](const std::string&) {});
    scan.SetFileOfResults("");
    // With one retry a failing page is tried twice; the OneByteASecond and RedirectLoop checks
    // count on exactly two tries.
    scan.SetRetries(1);
    scan.SetTimeOut(c.timeOutSeconds);
    // The settings are read, changed and written back, so only MaxPageBytes differs from the
    // scanner's own values.
    auto request = scan.RequestSettings();
    request.MaxPageBytes = c.maxPageBytes;
    scan.SetRequestSettings(request);
    ScanOutcome outcome;
    outcome.start = start;
    // Only the url of each found link is kept, in the order the scanner reports them; the other
    // arguments are ignored.
    scan.OnLinkFound = [&](TObject&, const std::string& url, const std::string&, const std::string&,
                           const std::string&, const std::string&, const std::string&,
                           const std::string&, std::string&, char, int,
                           bool&) { outcome.links.push_back(url); };
    // The url and the message are pushed together, so errors[i] and reasons[i] always describe the
    // same error.
    scan.OnError = [&](TObject&, const std::string& url, std::uint32_t,
                       const std::string& message) {
        outcome.errors.push_back(url);
        outcome.reasons.push_back(message);
    };
    scan.OnPageReceived = [&](TObject&, const std::string&, const std::string& url,
                              const std::string&,
                              const std::string&) { outcome.pages.push_back(url); };
    // Starts true so that the wait cannot end before the scanner has reported that it stopped
    // working.
    bool working = true;
    scan.OnWorking = [&](TObject&, bool value) { working = value; };

    test::PeakMemory memory;
    memory.Start();
    const auto begin = std::chrono::steady_clock::now();
    // If the start is refused, RunUntil is never called, ended stays false and the test's first
    // assertion fails.
    if (scan.StartWithUrl(start)) {
        // RunUntil keeps dispatching until OnWorking has reported false or c.limit has passed;
        // whether the condition was met becomes ended.
        outcome.ended = dispatcher.RunUntil([&] { return !working; }, c.limit);
    }
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    outcome.memoryGrowthMiB = memory.GrowthMiB();
    return outcome;
}

// Takes its list by value and sorts the copy, so links whose order is not fixed can be compared as
// sets.
std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// A page whose answer is `head` (status line and headers, blank line
// included) and `body`, sent as they stand.
Reply RawPage(const std::string& head, const std::string& body) {
    // Adds nothing to the head, so a head without its blank line runs into the body.
    return Reply::Raw(head + body);
}

// Ends with a single CRLF, not a blank line: callers append further headers and the closing
// "\r\n\r\n".
const std::string kHtmlHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";

// A page of `count` picture links in shuffled order, so that the visited
// list cannot grow at its end only.
std::string ManyLinks(int count) {
    // The numbers 0 to count-1, shuffled with a fixed seed so that every run serves the same page.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::string page = "<html><body>\n";
    for (const int i : order) {
        page += "<a href=p" + std::to_string(i) + ".jpg>x</a>\n";
    }
    return page + "</body></html>";
}

// Exactly one error, for the start address: even with a retry, a failing start is reported once.
void ExpectFailedStart(const ScanOutcome& outcome) {
    EXPECT_TRUE(outcome.links.empty());
    EXPECT_TRUE(outcome.pages.empty());
    EXPECT_EQ(outcome.errors, std::vector<std::string>{outcome.start});
}

// The start page failed once, for being longer than the limit, with
// `reason` in the message; the server was not asked again.
void ExpectPageTooLong(const ScanOutcome& outcome, int requests, const std::string& reason) {
    // The requests count of 1 shows that a too-long page is not retried, although SetRetries(1)
    // allows a second try.
    ExpectFailedStart(outcome);
    ASSERT_EQ(outcome.reasons.size(), 1u);
    // Matched as a substring, so a reason of "32 MiB" also accepts a message that goes on with
    // "(33554432 bytes)".
    EXPECT_NE(outcome.reasons[0].find("the page is longer than the limit of " + reason),
              std::string::npos)
        << outcome.reasons[0];
    EXPECT_EQ(requests, 1);
}

// A page of exactly `size` bytes with a link at each end.
StreamedAnswer PageOfSize(std::size_t size, bool announced) {
    const std::string first = "<a href=first.jpg>";
    const std::string last = "<a href=last.jpg>";
    // The first tag is 18 bytes and the last is 17, so filler is size minus 35, and the body is
    // exactly size bytes; size must be at least 35.
    const std::size_t filler = size - first.size() - last.size();
    // The head with the first link, then filler single spaces, then the last link; with announced,
    // the head also carries a Content-Length equal to size.
    return {kHtmlHead + (announced ? "Content-Length: " + std::to_string(size) + "\r\n" : "") +
                "Connection: close\r\n\r\n" + first,
            " ", filler, last};
}

const std::vector<ScanCase> kCases = {
    {"NeverEndingPage",
     [](Servers& s) {
         // 1 << 40 repeats of a 12-byte piece never end in practice; the case's 60-second time-out
         // means only the 32 MiB limit can stop the read.
         return s.Stream({kHtmlHead + "Connection: close\r\n\r\n<a href=a.jpg>", "<b>more</b> ",
                          std::size_t{1} << 40, ""},
                         "/endless.html");
     },
     [](const ScanOutcome& outcome, Servers& s) {
         // 32 MiB is 32 × 1048576 = 33554432 bytes, the default page limit.
         ExpectPageTooLong(outcome, s.streaming->Requests(), "32 MiB (33554432 bytes)");
         // Read up to the limit, not until the page time-out.
         EXPECT_LT(s.streaming->BytesSent(), 48u << 20);
         EXPECT_LT(outcome.took, 20s);
     },
     60, 64},
    {"PageAnnouncingMoreThanTheLimit",
     [](Servers& s) { return s.Stream(PageOfSize(40u << 20, true), "/announced.html"); },
     [](const ScanOutcome& outcome, Servers& s) {
         ExpectPageTooLong(outcome, s.streaming->Requests(), "32 MiB");
         EXPECT_NE(outcome.reasons[0].find("announces 41943040 bytes"), std::string::npos);
         EXPECT_LT(s.streaming->BytesSent(), 16u << 20);
     },
     60},
    {"PageOfExactlyASmallLimit",
     [](Servers& s) { return s.Stream(PageOfSize(1u << 20, false), "/fits.html"); },
     [](const ScanOutcome& outcome, Servers&) {
         EXPECT_EQ(outcome.links,
                   (std::vector<std::string>{outcome.Url("/first.jpg"), outcome.Url("/last.jpg")}));
         EXPECT_TRUE(outcome.errors.empty());
     },
     10, 16, 30s, 1 << 20},
    {"PageOneBytePastASmallLimit",
     [](Servers& s) { return s.Stream(PageOfSize((1u << 20) + 1, false), "/over.html"); },
     [](const ScanOutcome& outcome, Servers& s) {
         // One byte more, 1048577, fails with the 1 MiB limit named.
         ExpectPageTooLong(outcome, s.streaming->Requests(), "1 MiB (1048576 bytes)");
     },
     10, 16, 30s, 1 << 20},
    {"EndlessHeaders",
     [](Servers& s) {
         // Each header line is 10 + 200 + 2 = 212 bytes, and 500000 of them come to about 106 MB
         // before the head would end.
         return s.Stream({kHtmlHead, "X-Filler: " + std::string(200, 'a') + "\r\n", 500000,
                          "\r\n<a href=a.jpg>"},
                         "/endless.html");
     },
     [](const ScanOutcome& outcome, Servers& s) {
         ExpectFailedStart(outcome);
         // The client gave up long before the 100 MB of headers were sent.
         EXPECT_LT(s.streaming->BytesSent(), 20u << 20);
     }},
    {"TenMegabytePageOnOneLine",
     [](Servers& s) {
         // "<b>filler</b> " is 14 bytes, so (10 << 20) / 14 repeats make about 10 MiB with no line
         // break; the case allows 96 MiB of memory growth.
         return s.Stream({kHtmlHead + "Connection: close\r\n\r\n<html><body><a href=first.jpg>",
                          "<b>filler</b> ", (10 << 20) / 14, "<a href=last.jpg></body></html>"},
                         "/big.html");
     },
     [](const ScanOutcome& outcome, Servers&) {
         EXPECT_EQ(outcome.links,
                   (std::vector<std::string>{outcome.Url("/first.jpg"), outcome.Url("/last.jpg")}));
         EXPECT_EQ(outcome.pages.size(), 1u);
         EXPECT_TRUE(outcome.errors.empty());
     },
     10, 96},
    {"NulBytesInThePage",
     [](Servers& s) {
         // The s suffix keeps the embedded NUL bytes; without it, the string would end at the
         // first one.
         s.scripted.Route("/nul.html",
                          Reply::Html("<a href=a.jpg>\0\0<a href=b\0.jpg>\0<img src=c.gif>\0"s));
         return s.scripted.Url("/nul.html");
     },
     [](const ScanOutcome& outcome, Servers&) {
         EXPECT_EQ(outcome.links, (std::vector<std::string>{
                                      outcome.Url("/a.jpg"),
                                      // NUL in a value reads as U+FFFD, as browsers read it.
                                      outcome.Url("/b%EF%BF%BD.jpg"), outcome.Url("/c.gif")}));
     }},
    {"NulByteInAHeader",
     [](Servers& s) {
         const std::string body = "<a href=a.jpg>";
         // A NUL inside a header line makes the whole answer fail, even with a valid
         // Content-Length.
         s.scripted.Route("/nulhead.html",
                          RawPage(kHtmlHead + "X-Odd: a\0b\r\n"s + "Content-Length: " +
                                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n",
                                  body));
         return s.scripted.Url("/nulhead.html");
     },
     [](const ScanOutcome& outcome, Servers&) { ExpectFailedStart(outcome); }},
    {"UrlsWithBytesThatAreNotUtf8",
     [](Servers& s) {
         // The links hold raw bytes that are not valid UTF-8; the second page is routed under its
         // escaped, upper-case spelling only.
         s.scripted.Route("/latin.html",
                          Reply::Html("<a href=\xff\xfe.jpg>x</a><a href=caf\xe9/next.htm>y</a>"));
         // Sent in one spelling, upper-case escapes, as browsers send them.
         s.scripted.Route("/caf%E9/next.htm", Reply::Html("<img src=\xe9t\xe9.gif>"));
         return s.scripted.Url("/latin.html");
     },
     [](const ScanOutcome& outcome, Servers& s) {
         // Such bytes are escaped once, as a browser sends them (the case of
         // an escape's hex digits does not matter).
         std::vector<std::string> links;
         // Each link is lower-cased before comparing, so escapes are accepted whichever case their
         // hex digits have.
         for (const std::string& link : outcome.links) {
             links.push_back(AsciiLower(link));
         }
         EXPECT_EQ(Sorted(links),
                   Sorted({outcome.Url("/%ff%fe.jpg"), outcome.Url("/caf%e9/next.htm"),
                           outcome.Url("/caf%e9/%e9t%e9.gif")}));
         std::vector<std::string> targets;
         for (const auto& request : s.scripted.Requests()) {
             targets.push_back(request.target);
         }
         // Only the two HTML pages are fetched; the .jpg and .gif links are reported but never
         // requested.
         EXPECT_EQ(Sorted(targets), Sorted({"/latin.html", "/caf%E9/next.htm"}));
         EXPECT_TRUE(outcome.errors.empty());
     }},
    {"NegativeContentLength",
     [](Servers& s) {
         // Each malformed or unmet length, here and in the next two cases, must fail the start
         // page instead of yielding its link.
         s.scripted.Route("/neg.html",
                          RawPage(kHtmlHead + "Content-Length: -5\r\nConnection: close\r\n\r\n",
                                  "<a href=a.jpg>"));
         return s.scripted.Url("/neg.html");
     },
     [](const ScanOutcome& outcome, Servers&) { ExpectFailedStart(outcome); }},
    {"ContentLengthNotANumber",
     [](Servers& s) {
         s.scripted.Route("/nan.html",
                          RawPage(kHtmlHead + "Content-Length: ten\r\nConnection: close\r\n\r\n",
                                  "<a href=a.jpg>"));
         return s.scripted.Url("/nan.html");
     },
     [](const ScanOutcome& outcome, Servers&) { ExpectFailedStart(outcome); }},
    {"ContentLengthLargerThanTheBody",
     [](Servers& s) {
         s.scripted.Route("/short.html",
                          RawPage(kHtmlHead + "Content-Length: 1000\r\nConnection: close\r\n\r\n",
                                  "<a href=a.jpg>"));
         return s.scripted.Url("/short.html");
     },
     [](const ScanOutcome& outcome, Servers&) { ExpectFailedStart(outcome); }},
    {"ChunkedAnswer",
     [](Servers& s) {
         // The tags are split across chunk boundaries, so the links are found only in the
         // reassembled body.
         s.scripted.Route(
             "/chunked.html",
             RawPage(kHtmlHead + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
                     "7\r\n<a href\r\n8\r\n=a.jpg>\r\n10\r\n<img src=b.gif>\n\r\n0\r\n\r\n"));
         return s.scripted.Url("/chunked.html");
     },
     [](const ScanOutcome& outcome, Servers&) {
         EXPECT_EQ(outcome.links,
                   (std::vector<std::string>{outcome.Url("/a.jpg"), outcome.Url("/b.gif")}));
         EXPECT_TRUE(outcome.errors.empty());
     }},
    {"OneByteASecond",
     [](Servers& s) {
         Reply reply = Reply::Html("<a href=a.jpg>");
         // One byte a second, against the case's time-out of 1 second per page.
         reply.chunkSize = 1;
         reply.chunkDelay = 1000ms;
         s.scripted.Route("/slow.html", reply);
         return s.scripted.Url("/slow.html");
     },
     [](const ScanOutcome& outcome, Servers&) {
         ExpectFailedStart(outcome);
         // Two tries of one second each, and the scan's idle end.
         EXPECT_LT(outcome.took, 6s);
     },
     1},
    {"ResetInTheMiddleOfTheBody",
     [](Servers& s) {
         Reply reply = Reply::Html("<a href=a.jpg>" + std::string(20000, ' ') + "<a href=b.jpg>");
         // The connection is reset after half of the answer's bytes, partway through the 20000
         // spaces.
         reply.closeAfter = reply.bytes.size() / 2;
         reply.reset = true;
         s.scripted.Route("/reset.html", reply);
         return s.scripted.Url("/reset.html");
     },
     [](const ScanOutcome& outcome, Servers&) { ExpectFailedStart(outcome); }},
    {"RedirectLoop",
     [](Servers& s) {
         // Two addresses redirect to each other, so following redirects never reaches a page.
         s.scripted.Route("/one", Reply::Http(302, {{"Location", "/two"}}, ""));
         s.scripted.Route("/two", Reply::Http(302, {{"Location", "/one"}}, ""));
         return s.scripted.Url("/one");
     },
     [](const ScanOutcome& outcome, Servers& s) {
         ExpectFailedStart(outcome);
         // Each of the two tries follows a bounded number of redirects.
         EXPECT_LE(s.scripted.RequestCount(), 2u * 21u);
     }},
    {"HundredThousandLinks",
     [](Servers& s) {
         // Sorting is lexicographic, so "/p0.jpg" comes first only if the link numbered 0 was
         // found.
         s.scripted.Route("/many.html", Reply::Html(ManyLinks(100000)));
         return s.scripted.Url("/many.html");
     },
     [](const ScanOutcome& outcome, Servers&) {
         ASSERT_EQ(outcome.links.size(), 100000u);
         EXPECT_EQ(Sorted(outcome.links).front(), outcome.Url("/p0.jpg"));
         EXPECT_LT(outcome.took, 20s);
     },
     20, 96},
    {"RobotsTxtServedAsHtml",
     [](Servers& s) {
         // The start page links to itself, and page.htm links back to it; the check wants one
         // request for it and neither of those links reported.
         s.scripted.Route("/robots.txt", Reply::Html("<a href=robots.txt>me</a><a href=a.jpg>"
                                                     "<a href=page.htm>p</a>"));
         s.scripted.Route("/page.htm", Reply::Html("<a href=/robots.txt>again</a>"));
         return s.scripted.Url("/robots.txt");
     },
     [](const ScanOutcome& outcome, Servers& s) {
         int robots = 0;
         for (const auto& request : s.scripted.Requests()) {
             robots += request.target == "/robots.txt" ? 1 : 0;
         }
         EXPECT_EQ(robots, 1);
         EXPECT_EQ(Sorted(outcome.links),
                   Sorted({outcome.Url("/a.jpg"), outcome.Url("/page.htm")}));
         EXPECT_TRUE(outcome.errors.empty());
     }},
};

// Test names and failure messages show the case's name.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture is empty: each case builds its own servers.
class HostileScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(HostileScan, EndsWithAClearResult) {
    const ScanCase& c = GetParam();
    // Lives until the check has run, since checks read the servers' request records.
    Servers servers;
    const std::string start = c.serve(servers);
    const ScanOutcome outcome = RunScan(start, c);
    // The check is skipped for a scan that did not end, since its outcome is incomplete.
    ASSERT_TRUE(outcome.ended) << "the scan of " << start << " did not end within "
                               << c.limit.count() << " s";
    c.check(outcome, servers);
    // The memory bound is checked only where PeakMemory can measure.
    if (test::PeakMemory::Measurable()) {
        EXPECT_LT(outcome.memoryGrowthMiB, c.memoryMiB);
    }
    // Recorded into the test's XML output, to follow time and memory across runs.
    RecordProperty("took_ms", std::to_string(outcome.took.count()));
    RecordProperty("memory_growth_mib", std::to_string(outcome.memoryGrowthMiB));
}

// Each case's name becomes the test's name, so names must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, HostileScan, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvel::scanner
