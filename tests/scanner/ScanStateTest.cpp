#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "scanner/VisitedKeys.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::scanner {
namespace {

using Strings = std::set<std::string>;

// A three-page site: / links a.html and b.html; each page has a picture.
class StateSite : public ::testing::Test {
protected:
    void SetUp() override {
        server.Route("/", test::Reply::Html(R"(<a href="a.html">a</a> <a href="b.html">b</a>
                                               <img src="top.jpg">)"));
        server.Route("/a.html", test::Reply::Html(R"(<img src="a.jpg"> <a href="c.html">c</a>)"));
        server.Route("/b.html", test::Reply::Html(R"(<img src="b.jpg"> <a href="/">home</a>)"));
        server.Route("/c.html", test::Reply::Html(R"(<img src="c.jpg">)"));
        scan.SetFileOfResults("");
        scan.OnLinkFound = [this](TObject&, const std::string& url, const std::string&,
                                  const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, std::string&, char, int,
                                  bool&) {
            reported.insert(url.substr(server.BaseUrl().size()));
            ++reports;
        };
        scan.OnWorking = [this](TObject&, bool working) { ended = !working; };
    }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
    Strings Fetched() const {
        Strings fetched;
        for (const auto& request : server.Requests()) {
            fetched.insert(request.target);
        }
        return fetched;
    }

    test::ScriptedServer server;
    platform::Dispatcher dispatcher;
    THttpScan scan{dispatcher};
    Strings reported;
    int reports = 0;  // duplicates counted
    bool ended = false;
};

// Going on from a state fetches only its queue and reports only what the
// earlier part of the crawl had not met.
TEST_F(StateSite, GoesOnFromItsQueueWithoutMeetingVisitedUrlsAgain) {
    TScanState state;
    for (const char* path : {"/", "/a.html", "/b.html"}) {
        state.VisitedUrls.push_back({VisitedKey(Url(path)), true});
    }
    for (const char* path : {"/top.jpg", "/a.jpg"}) {
        state.VisitedUrls.push_back({VisitedKey(Url(path)), false});
    }
    state.VisitedHosts = {"127.0.0.1"};
    state.Queue = {{Url("/b.html"), Url("/"), 2}};
    scan.SetStartingUrl(Url("/"));
    scan.SetDepthSearchLevel(3);
    ASSERT_TRUE(scan.StartWithState(state));
    // Right after the start the state reads back with its queue.
    const TScanState exported = scan.ExportState();
    EXPECT_EQ(exported.VisitedUrls.size(), 5u);
    ASSERT_EQ(exported.Queue.size(), 1u);
    EXPECT_EQ(exported.Queue[0].Url, Url("/b.html"));
    EXPECT_EQ(exported.Queue[0].Depth, 2);
    ASSERT_TRUE(dispatcher.RunUntil([this] { return ended; }, std::chrono::seconds(20)));
    EXPECT_EQ(Fetched(), (Strings{"/b.html"}));
    // "/" was met before: only the new picture is reported.
    EXPECT_EQ(reported, (Strings{"/b.jpg"}));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(scan.ExportState().Queue.empty()) << "a scan that ended has nothing queued";
}

// A state whose queue is empty has nothing to go on with; a whole crawl
// exported and restored part way gives the same links as one crawl.
TEST_F(StateSite, EmptyQueueIsRefusedAndAStoppedCrawlGoesOnToTheSameLinks) {
    scan.SetStartingUrl(Url("/"));
    EXPECT_FALSE(scan.StartWithState(TScanState{}));
    scan.SetDepthSearchLevel(3);
    ASSERT_TRUE(scan.StartWithUrl(Url("/")));
    // Stop as soon as the first page's links are in: the rest is queued.
    ASSERT_TRUE(dispatcher.RunUntil([this] { return reported.count("/top.jpg") != 0; },
                                    std::chrono::seconds(20)));
    const TScanState state = scan.ExportState();
    EXPECT_FALSE(state.Queue.empty());
    scan.Stop();
    ASSERT_TRUE(dispatcher.RunUntil([this] { return ended; }, std::chrono::seconds(20)));
    const Strings firstPart = reported;
    ended = false;
    ASSERT_TRUE(scan.StartWithState(state));
    ASSERT_TRUE(dispatcher.RunUntil([this] { return ended; }, std::chrono::seconds(20)));
    EXPECT_EQ(reported,
              (Strings{"/a.html", "/b.html", "/top.jpg", "/a.jpg", "/b.jpg", "/c.html", "/c.jpg"}));
    EXPECT_EQ(reports, 7) << "no link is reported twice";
    EXPECT_EQ(Fetched(), (Strings{"/", "/a.html", "/b.html", "/c.html"}));
}

// A crawl that ends with a page that failed on every try keeps that page
// and what it had met: going on later fetches only that page and reports
// only the links the crawl had not met.
TEST_F(StateSite, PagesThatFailedStayToBeFetchedAgain) {
    server.Route("/b.html", test::Reply::Html("<p>busy</p>", 503));
    scan.SetRetries(1);
    scan.SetDepthSearchLevel(3);
    ASSERT_TRUE(scan.StartWithUrl(Url("/")));
    ASSERT_TRUE(dispatcher.RunUntil([this] { return ended; }, std::chrono::seconds(20)));
    const TScanState state = scan.ExportState();
    ASSERT_EQ(state.Queue.size(), 1u);
    EXPECT_EQ(state.Queue[0].Url, Url("/b.html"));
    EXPECT_EQ(state.Queue[0].Referer, Url("/"));
    EXPECT_EQ(state.Queue[0].Depth, 2);
    EXPECT_FALSE(state.VisitedUrls.empty());

    server.Route("/b.html", test::Reply::Html(R"(<img src="b.jpg"> <a href="/">home</a>)"));
    const Strings firstPart = reported;
    const int firstReports = reports;
    ended = false;
    ASSERT_TRUE(scan.StartWithState(state));
    ASSERT_TRUE(dispatcher.RunUntil([this] { return ended; }, std::chrono::seconds(20)));
    EXPECT_EQ(reports - firstReports, 1) << "only b.jpg is new";
    EXPECT_EQ(reported.count("/b.jpg"), 1u);
    EXPECT_EQ(firstPart.count("/b.jpg"), 0u);
    EXPECT_TRUE(scan.ExportState().Queue.empty()) << "nothing failed this time";
}

}  // namespace
}  // namespace korvel::scanner
