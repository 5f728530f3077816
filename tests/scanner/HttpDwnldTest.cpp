/*
 * Tests the download scheduler THttpDwnld against scripted servers. URLs go in through Enqueue
 * with a referer and a depth, and Pump hands queued URLs to fetch slots. Callbacks report finished
 * pages, failed fetches, log lines, activation changes and statistics. The fixture records every
 * callback and drives a crawl by alternating Pump, the IsBusy check and a short dispatcher wait
 * until IsBusy says the crawl has settled. Tests that run several cases on one fixture call
 * SetActive(false) between them. The cases cover each kind of answer, failure reasons and the
 * failed-page list, the headers callback, idle detection, stopping, the slot count, queue order
 * and hosts held back by the crawl policy.
 */
#include "scanner/HttpDwnld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/CrawlPolicy.h"
#include "platform/Dispatcher.h"
#include "platform/HostRateLimiter.h"
#include "scanner/HttpGet.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::scanner {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::Request;
using test::ScriptedServer;

// One OnFetchError report, kept whole so that tests can check the address, status, message and
// referer.
struct FetchError {
    std::string url;
    int status;
    std::string message;
    std::string referer;
};

// A scheduler in page-crawling mode whose callbacks are recorded, driven by
// a fast tick until it reports the end.
class SchedulerFixture : public ::testing::Test {
protected:
    // Every callback is recorded. Activation changes and statistics share events so their relative
    // order can be checked; each statistics report is written as "stats" followed by queue,
    // downloading, to-analyze, done, retries and failures, with its first number left out.
    SchedulerFixture() {
        scheduler.Mode = 1;
        scheduler.Request.Context.agent = "KorvelTest";
        scheduler.OnPageDone = [this](THttpDwnld& sender, THttpGet& page) {
            EXPECT_EQ(&sender, &scheduler);
            pages.push_back(page.CrackUrl.GetUrl());
        };
        scheduler.OnFetchError = [this](THttpDwnld&, int mode, const std::string& url, int status,
                                        const std::string& message, const std::string& referer) {
            EXPECT_EQ(mode, 1);
            errors.push_back({url, status, message, referer});
        };
        scheduler.OnLogLine = [this](THttpDwnld&, const std::string& text) {
            logs.push_back(text);
        };
        scheduler.OnActiveChange = [this](THttpDwnld&, bool active) {
            events.push_back(active ? "active" : "inactive");
        };
        scheduler.OnStatistics = [this](THttpDwnld&, int, int inQueue, int downloading,
                                        int toAnalyze, int done, int retries, int failures) {
            events.push_back("stats " + std::to_string(inQueue) + " " +
                             std::to_string(downloading) + " " + std::to_string(toAnalyze) + " " +
                             std::to_string(done) + " " + std::to_string(retries) + " " +
                             std::to_string(failures));
        };
    }

    // Pump and IsBusy until not busy; false when the limit passed first.
    bool RunToEnd(std::chrono::milliseconds limit = 10s) {
        // Each pass pumps and then asks IsBusy, which answers true once for every change, so the
        // loop ends only on a quiet pass after the last change. Between passes the dispatcher gets
        // up to 3 ms to deliver worker results. The loop gives up after 5000 passes or at the time
        // limit, whichever comes first.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (int pass = 0; pass < 5000 && std::chrono::steady_clock::now() < deadline; ++pass) {
            scheduler.Pump();
            if (!scheduler.IsBusy()) {
                return true;
            }
            dispatcher.WaitAndProcess(3ms);
        }
        return false;
    }

    int CountLogs(const std::string& prefix) const {
        int count = 0;
        for (const auto& line : logs) {
            // rfind at position 0 counts only the lines that start with the prefix.
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    platform::Dispatcher dispatcher;
    THttpDwnld scheduler{dispatcher};
    std::vector<std::string> pages;
    std::vector<FetchError> errors;
    std::vector<std::string> logs;
    std::vector<std::string> events;
};

// One answer, repeated for every attempt, and what the scheduler must make of it.
struct OutcomeCase {
    std::string name;
    Reply reply;
    std::size_t requests;  // attempts the server sees
    int pages;
    std::vector<std::pair<int, std::string>> errors;  // status, message (": ..." after the URL)
    int retriesDone;
    int failures;
};

TEST_F(SchedulerFixture, EachAnswerIsRetriedReportedOrDroppedByItsStatus) {
    const std::string html = "<html><body>x</body></html>";
    // The 503, 204 and 206 answers are tried four times, the first try plus three retries, and are
    // then reported once as a failure. A 404 and a 301 without a target are reported at once with
    // "ERROR" and never retried. A picture is neither a page nor an error.
    const std::vector<OutcomeCase> cases = {
        {"200 page", Reply::Html(html), 1, 1, {}, 0, 0},
        {"503 every time", Reply::Html(html, 503), 4, 0, {{503, ""}}, 3, 1},
        {"404 page", Reply::Html(html, 404), 1, 0, {{404, "ERROR"}}, 0, 0},
        {"204 no content",
         Reply::Http(204, {{"Content-Type", "text/html"}}, ""),
         4,
         0,
         {{204, ": the page is empty (HTTP 204)"}},
         3,
         1},
        {"206 with body",
         Reply::Http(206, {{"Content-Type", "text/html"}}, html),
         4,
         0,
         {{206, ""}},
         3,
         1},
        {"301 without target", Reply::Html(html, 301), 1, 0, {{301, "ERROR"}}, 0, 0},
        {"picture", Reply::Http(200, {{"Content-Type", "image/gif"}}, "GIF89a"), 1, 0, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        errors.clear();
        logs.clear();
        // Each case gets its own server, which answers every request with the case's reply, so its
        // request count is the number of attempts.
        ScriptedServer server([&](const Request&) { return c.reply; });
        const std::string url = server.Url("/page.htm");
        scheduler.Enqueue(url, "http://referrer/", 2, 0);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(server.RequestCount(), c.requests);
        EXPECT_EQ(static_cast<int>(pages.size()), c.pages);
        ASSERT_EQ(errors.size(), c.errors.size());
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_EQ(errors[i].url, url);
            EXPECT_EQ(errors[i].status, c.errors[i].first);
            // A reason of the fetch's own names the address first.
            const std::string& message = c.errors[i].second;
            EXPECT_EQ(errors[i].message, message.rfind(": ", 0) == 0 ? url + message : message);
            EXPECT_EQ(errors[i].referer, "http://referrer/");
        }
        EXPECT_EQ(scheduler.RetriesDone(), c.retriesDone);
        EXPECT_EQ(scheduler.Failures(), c.failures);
        EXPECT_EQ(scheduler.PagesDone(), c.pages);
        // Every attempt logs its start and its end, while "GetHttp_Error" is logged once for each
        // page that failed on every try, not once per attempt.
        EXPECT_EQ(CountLogs("starting download for " + url), static_cast<int>(c.requests));
        EXPECT_EQ(CountLogs("thread done: " + url), static_cast<int>(c.requests));
        EXPECT_EQ(CountLogs("GetHttp_Error " + url), c.failures);
        // Pages that failed on every try are kept to be fetched again later.
        EXPECT_EQ(scheduler.FailedPages().Count(), c.failures);
        // The next case starts a new crawl.
        scheduler.SetActive(false);
    }
}

// A page that fails on every try is reported with the fetch's own reason
// (not a bare status: a refused connection and a body cut after its head
// look alike by status), and kept among the failed pages with its referer
// and depth.
TEST_F(SchedulerFixture, FailuresCarryTheirReasonAndStayAmongTheFailedPages) {
    // One retry keeps each failing case short; the page is still reported only once.
    scheduler.Retries = 1;
    std::string refusedUrl;
    {
        ScriptedServer gone;
        refusedUrl = gone.Url("/page.htm");
    }  // nothing listens there any more
    Reply cut = Reply::Http(200, {{"Content-Type", "text/html"}, {"Content-Length", "1000"}},
                            std::string(1000, 'x'));
    // The reply is the head plus 1000 body bytes, so closing at its size minus 900 cuts it after
    // the head and the first 100 body bytes.
    cut.closeAfter = cut.bytes.size() - 900;
    ScriptedServer cutting([&](const Request&) { return cut; });
    struct Case {
        std::string name;
        std::string url;
        int status;
        std::string reason;
    };
    // Nothing answered the refused URL, so its status is 0; the cut page had its head read, so it
    // keeps 200.
    const std::vector<Case> cases = {
        {"refused", refusedUrl, 0, refusedUrl + ": connection refused"},
        {"cut body", cutting.Url("/page.htm"), 200,
         cutting.Url("/page.htm") + ": the connection was cut after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        scheduler.Enqueue(c.url, "http://referrer/", 3, 0);
        ASSERT_TRUE(RunToEnd());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].status, c.status);
        // Only the start of the message is compared, because more text follows the reason.
        EXPECT_EQ(errors[0].message.rfind(c.reason, 0), 0u) << errors[0].message;
        const TUrlInQueue& failed = scheduler.FailedPages();
        ASSERT_EQ(failed.Count(), 1);
        EXPECT_EQ(failed.Url(0), c.url);
        EXPECT_EQ(failed.Object(0).Referer, "http://referrer/");
        EXPECT_EQ(failed.Object(0).Depth, 3);
        scheduler.SetActive(false);
    }
}

// A page refused in the headers callback is dropped without a page report or an error, even though
// the server was asked for it.
TEST_F(SchedulerFixture, HeadersCallbackSeesPagesAndMayRefuseThem) {
    ScriptedServer server;
    server.Route("/yes.htm", Reply::Html("<p>yes</p>"));
    server.Route("/no.htm", Reply::Html("<p>no</p>"));
    std::vector<std::string> heads;
    scheduler.OnHeaders =
        [&](THttpThread&, int mode, const std::string& url, const std::string& rawHeaders,
            int status, const std::string& contentType, std::int64_t, int depth, bool& accept) {
            EXPECT_EQ(mode, 1);
            EXPECT_EQ(status, 200);
            EXPECT_NE(rawHeaders.find("HTTP/1.1 200"), std::string::npos);
            EXPECT_NE(contentType.find("text/html"), std::string::npos);
            heads.push_back(url + " " + std::to_string(depth));
            accept = url.find("/yes.htm") != std::string::npos;
        };
    scheduler.Enqueue(server.Url("/yes.htm"), "", 2, 0);
    scheduler.Enqueue(server.Url("/no.htm"), "", 3, 0);
    // A URL that does not crack is dropped without a request or a report.
    scheduler.Enqueue("no scheme here", "", 1, 0);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(pages, std::vector<std::string>{server.Url("/yes.htm")});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(scheduler.RetriesDone(), 0);
    EXPECT_EQ(server.RequestCount(), 2u);
    // The two fetches may report in either order, so the heads are sorted before the check.
    std::sort(heads.begin(), heads.end());
    EXPECT_EQ(heads, (std::vector<std::string>{server.Url("/no.htm") + " 3",
                                               server.Url("/yes.htm") + " 2"}));
    // The uncrackable URL is still logged as started, but it never reaches the server.
    EXPECT_EQ(CountLogs("starting download for no scheme here"), 1);
}

// IsBusy answers true on the first call after a change and false on the next call without one. The
// twenty calls below add a single "stats 1" event, so statistics go out once per change, not once
// per call.
TEST_F(SchedulerFixture, IdleTestEndsOnTheFirstQuietPassAfterTheLastChange) {
    // A fresh scheduler has never reported: the first test is a change.
    EXPECT_TRUE(scheduler.IsBusy());
    EXPECT_FALSE(scheduler.IsBusy());
    // A queued URL keeps it busy however long it waits.
    scheduler.SetStopped(false);
    // This URL is never fetched: no Pump runs before the scheduler is stopped, and the logs stay
    // empty.
    scheduler.Enqueue("http://127.0.0.1:1/never.htm", "", 1, 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(scheduler.IsBusy());
    }
    // Stopped: the pass drops the queue instead of fetching it.
    scheduler.SetStopped(true);
    scheduler.Pump();
    EXPECT_EQ(scheduler.QueueCount(), 0);
    EXPECT_TRUE(scheduler.IsBusy());  // the change is reported first
    EXPECT_FALSE(scheduler.IsBusy());
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"stats 0 0 0 0 0 0", "stats 0 0 0 0 0 0", "active",
                                                "stats 1 0 0 0 0 0", "stats 0 0 0 0 0 0"}));
}

TEST_F(SchedulerFixture, EnqueueWhileStoppedQueuesNothing) {
    scheduler.SetStopped(true);
    // Enqueue still returns true while stopped, although it queues nothing and reports no event.
    EXPECT_TRUE(scheduler.Enqueue("http://127.0.0.1:1/a.htm", "", 1, 0));
    EXPECT_EQ(scheduler.QueueCount(), 0);
    EXPECT_FALSE(scheduler.Active());
    EXPECT_TRUE(events.empty());

    scheduler.SetStopped(false);
    EXPECT_TRUE(scheduler.Enqueue("http://127.0.0.1:1/a.htm", "", 1, 0));
    EXPECT_TRUE(scheduler.Enqueue("http://127.0.0.1:1/b.htm", "", 1, 0));
    EXPECT_EQ(scheduler.QueueCount(), 2);
    EXPECT_TRUE(scheduler.Active());
    // Only the first URL of a crawl resets and activates.
    EXPECT_EQ(events, (std::vector<std::string>{"stats 0 0 0 0 0 0", "active"}));
}

// The server holds each answer for 300 ms, so all four first fetches are still running when the
// limit drops to one.
TEST_F(SchedulerFixture, LoweringConcurrentDownloadsFreesSurplusSlotsOnceIdle) {
    ScriptedServer server([](const Request&) {
        Reply reply = Reply::Html("<p>slow</p>");
        reply.delayBefore = 300ms;
        return reply;
    });
    scheduler.ConcurrentDownloads = 4;
    for (int i = 0; i < 4; ++i) {
        scheduler.Enqueue(server.Url("/p" + std::to_string(i) + ".htm"), "", 1, 0);
    }
    scheduler.Pump();
    ASSERT_EQ(scheduler.SlotCount(), 4);
    // Waiting for all four requests ensures every slot is busy before ConcurrentDownloads changes.
    ASSERT_TRUE(server.WaitForRequests(4, 5s));

    scheduler.ConcurrentDownloads = 1;
    scheduler.Enqueue(server.Url("/late1.htm"), "", 1, 0);
    scheduler.Enqueue(server.Url("/late2.htm"), "", 1, 0);
    scheduler.Pump();
    // The running fetches finish first; their slots stay until then.
    EXPECT_EQ(scheduler.SlotCount(), 4);
    EXPECT_EQ(server.RequestCount(), 4u);
    ASSERT_TRUE(RunToEnd());
    // Once every fetch has ended, the three surplus slots are gone.
    EXPECT_EQ(scheduler.SlotCount(), 1);
    EXPECT_EQ(scheduler.PagesDone(), 6);
    EXPECT_EQ(pages.size(), 6u);
    // The late pages came one after the other through the remaining slot.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[4].target, "/late1.htm");
    EXPECT_EQ(requests[5].target, "/late2.htm");
}

TEST_F(SchedulerFixture, LeavesFirstTakesTheDeepestOldestUrl) {
    struct Case {
        bool leavesFirst;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {false, {"/a1.htm", "/b3.htm", "/c2.htm", "/d3.htm"}},
        {true, {"/b3.htm", "/d3.htm", "/c2.htm", "/a1.htm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leavesFirst ? "leaves first" : "oldest first");
        ScriptedServer server([](const Request&) { return Reply::Html("<p>x</p>"); });
        // With one download at a time, the order of the requests is the order in which URLs were
        // picked.
        scheduler.ConcurrentDownloads = 1;
        scheduler.LeavesFirst = c.leavesFirst;
        for (const auto& path : {"/a1.htm", "/b3.htm", "/c2.htm", "/d3.htm"}) {
            const std::string name(path);
            // The depth is the digit in the name: "/b3.htm" has '3' at name[2], giving depth 3.
            // Oldest first keeps the queue order. Leaves first takes the deepest URL, the older
            // one first among equal depths, so b3 comes before d3 and a1 comes last.
            scheduler.Enqueue(server.Url(name), "", name[2] - '0', 0);
        }
        ASSERT_TRUE(RunToEnd());
        std::vector<std::string> order;
        for (const auto& request : server.Requests()) {
            order.push_back(request.target);
        }
        EXPECT_EQ(order, c.order);
        scheduler.SetActive(false);
    }
}

// A host that must wait (here: it asked for a long pause) holds back only
// its own URLs: a free slot takes the first queued URL of a host that may
// go now, in the order the queue gives; the waiting URLs keep their order.
TEST_F(SchedulerFixture, AWaitingHostHoldsBackOnlyItsOwnUrls) {
    struct Case {
        bool leavesFirst;
        std::vector<std::string> freeOrder;
    };
    const std::vector<Case> cases = {
        {false, {"/b1.htm", "/b2.htm"}},
        {true, {"/b2.htm", "/b1.htm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leavesFirst ? "leaves first" : "oldest first");
        ScriptedServer held([](const Request&) { return Reply::Html("<p>a</p>"); });
        ScriptedServer free([](const Request&) { return Reply::Html("<p>b</p>"); });
        // The policy's limiter holds the held server's host for an hour, far longer than the test,
        // so none of its URLs may go.
        auto policy = std::make_shared<platform::CrawlPolicy>(platform::CrawlPolicyOptions{});
        policy->Limiter().HoldHost(platform::HostRateLimiter::HostKey(held.Url("/")),
                                   std::chrono::steady_clock::now() + 1h);
        scheduler.Request.Context.policy = policy;
        scheduler.ConcurrentDownloads = 1;
        scheduler.LeavesFirst = c.leavesFirst;
        // Name, server, depth: the held host's URLs come first and deepest.
        scheduler.Enqueue(held.Url("/a1.htm"), "", 3, 0);
        scheduler.Enqueue(held.Url("/a2.htm"), "", 3, 0);
        scheduler.Enqueue(free.Url("/b1.htm"), "", 1, 0);
        scheduler.Enqueue(held.Url("/a3.htm"), "", 1, 0);
        scheduler.Enqueue(free.Url("/b2.htm"), "", 2, 0);
        // RunToEnd cannot be used here because the held URLs keep the scheduler busy; the loop
        // stops once both free pages are in.
        for (int pass = 0; pass < 2000 && pages.size() < 2; ++pass) {
            scheduler.Pump();
            dispatcher.WaitAndProcess(3ms);
        }
        ASSERT_EQ(pages.size(), 2u);
        std::vector<std::string> order;
        for (const auto& request : free.Requests()) {
            order.push_back(request.target);
        }
        // Oldest first gives b1 then b2; leaves first gives b2, at depth 2, before b1, at depth 1.
        EXPECT_EQ(order, c.freeOrder);
        EXPECT_EQ(held.RequestCount(), 0u);
        ASSERT_EQ(scheduler.QueueCount(), 3);
        // The held URLs keep their queue order, a1 to a3, whatever the picking mode.
        EXPECT_EQ(scheduler.Queue().Url(0), held.Url("/a1.htm"));
        EXPECT_EQ(scheduler.Queue().Url(1), held.Url("/a2.htm"));
        EXPECT_EQ(scheduler.Queue().Url(2), held.Url("/a3.htm"));
        // Stopping drops the held URLs so the crawl can end; the flags and pages are then reset
        // for the next case.
        scheduler.SetStopped(true);
        ASSERT_TRUE(RunToEnd());
        scheduler.SetStopped(false);
        scheduler.SetActive(false);
        pages.clear();
    }
}

// Every request is held without an answer, so only two of the five URLs ever reach the server, one
// per slot.
TEST_F(SchedulerFixture, StopAbortsRunningFetchesWithoutReports) {
    ScriptedServer server([](const Request&) {
        Reply reply;
        reply.hold = true;
        return reply;
    });
    scheduler.ConcurrentDownloads = 2;
    for (int i = 0; i < 5; ++i) {
        scheduler.Enqueue(server.Url("/held" + std::to_string(i) + ".htm"), "", 1, 0);
    }
    scheduler.Pump();
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    scheduler.SetStopped(true);
    const auto started = std::chrono::steady_clock::now();
    // The stop must end the crawl within 3 s and leave no page, error, retry or failure; each
    // aborted fetch still logs its end.
    ASSERT_TRUE(RunToEnd());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(scheduler.RetriesDone(), 0);
    EXPECT_EQ(scheduler.Failures(), 0);
    EXPECT_EQ(CountLogs("thread done: "), 2);
    // Stopping the server ends the answers it was holding.
    server.Stop();
}

}  // namespace
}  // namespace korvel::scanner
