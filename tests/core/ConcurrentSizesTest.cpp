#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/rows/PictureRows.h"
#include "core/search/SearchFlow.h"
#include "core/search/SizeRequest.h"
#include "core/settings/MemorySettings.h"
#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "tests/core/CountingServer.h"
#include "tests/support/ScriptedServer.h"

using namespace std::chrono_literals;
using namespace korvel::core;
using korvel::platform::Dispatcher;
using korvel::scanner::THttpScan;
using korvel::scanner::TObject;
namespace test = korvel::test;

namespace {

// What one search made: its rows, its status text, and what the test saw
// on the way.
struct SearchResult {
    std::vector<PictureRow> rows;
    std::string statusText;
    int linkCount = 0;
    bool slowAwaitedAtEnd = false;         // the slow row had no size at OnWorking(false)
    std::vector<std::string> answerOrder;  // URLs in the order their sizes came
};

// Records the order in which rows get their size.
class AnswerOrder : public PictureRowsObserver {
public:
    void RowChanged(std::size_t, const PictureRow& row) override {
        if (!row.awaitingSize) {
            urls.push_back(row.url);
        }
    }
    std::vector<std::string> urls;
};

// A chain of three pages (so the scanner reports links in one order), with
// pictures whose names repeat across folders, one gone,
// one without a length, and one whose HEAD answer comes late, after the
// scan has ended.
class ConcurrentSizesTest : public ::testing::Test {
protected:
    ConcurrentSizesTest() : server_([this](const test::Request& r) { return Answer(r); }) {}

    test::Reply Answer(const test::Request& request) {
        const std::string& path = request.target;
        if (request.method == "HEAD") {
            if (path.rfind("/gone/", 0) == 0) {
                return test::Reply::Http(404, {}, "");
            }
            if (path.rfind("/nolen/", 0) == 0) {
                return test::Reply::Http(200, {}, "", false);
            }
            auto reply = test::Reply::Http(
                200, {{"Content-Length", std::to_string(100 * path.size())}}, "", false);
            if (path.rfind("/slow/", 0) == 0) {
                reply.delayBefore = 1500ms;
            }
            return reply;
        }
        const auto page = pages_.find(path);
        return page != pages_.end() ? test::Reply::Html(page->second)
                                    : test::Reply::Http(404, {}, "");
    }

    // Runs one whole search with `workers` size workers (0: one at a time).
    SearchResult Search(int workers) {
        Dispatcher dispatcher;
        THttpScan scan(dispatcher, [](const std::string&) {});
        scan.SetFileOfResults("");
        MemorySettings settings;
        settings.WriteString(Settings::kSection, Settings::kSaveDirectory, "/pics");
        SizeRequest sizes(10s);
        PictureRows rows(dispatcher);
        AnswerOrder order;
        rows.AddObserver(&order);
        SearchFlow flow(scan, settings, sizes, rows, workers);
        SearchResult result;
        bool ended = false;
        scan.OnLinkFound = [&](TObject&, const std::string& url, const std::string&,
                               const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, std::string&, char, int,
                               bool&) { flow.LinkFound(url); };
        scan.OnWorking = [&](TObject&, bool working) {
            if (working) {
                return;
            }
            ended = true;
            for (const auto& row : rows.Snapshot()) {
                if (row.url == server_.Url("/slow/a.jpg")) {
                    result.slowAwaitedAtEnd = row.awaitingSize;
                }
            }
        };
        std::string url = server_.Url("/");
        EXPECT_TRUE(flow.StartSearch(url));
        EXPECT_TRUE(dispatcher.RunUntil([&] { return ended; }, 20s));
        EXPECT_TRUE(dispatcher.RunUntil([&] { return flow.SizesPending() == 0; }, 10s));
        result.rows = rows.Snapshot();
        result.statusText = flow.StatusText();
        result.linkCount = flow.LinkCount();
        result.answerOrder = order.urls;
        rows.RemoveObserver(&order);
        return result;
    }

    std::map<std::string, std::string> pages_ = {
        {"/",
         "<a href=\"/p2.html\">next</a><img src=\"/x/a.jpg\"><img src=\"/slow/a.jpg\">"
         "<img src=\"/gone/b.jpg\"><img src=\"/logo.gif\"><img src=\"/y/a.jpg\">"},
        {"/p2.html",
         "<a href=\"/p3.html\">next</a><img src=\"/nolen/c.jpg\"><img src=\"/z/a.jpg\">"
         "<img src=\"/d.jpg\">"},
        {"/p3.html", "<img src=\"/w/a.jpg\"><img src=\"/e.jpg\"><img src=\"/w/a.JPG\">"},
    };
    test::ScriptedServer server_;
};

}  // namespace

TEST_F(ConcurrentSizesTest, RowsEqualThoseOfTheOneAtATimeFlow) {
    const SearchResult serial = Search(0);
    const SearchResult parallel = Search(SizeWorkers::kDefaultWorkers);

    ASSERT_EQ(parallel.rows.size(), serial.rows.size());
    ASSERT_EQ(serial.rows.size(), 10u);  // a.JPG too: the type matches in any case
    for (std::size_t i = 0; i < serial.rows.size(); ++i) {
        const PictureRow& want = serial.rows[i];
        const PictureRow& got = parallel.rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + want.url);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.url, want.url);
        EXPECT_EQ(got.sizeText, want.sizeText);
        EXPECT_EQ(got.savePath, want.savePath);
        EXPECT_EQ(got.state, want.state);
        EXPECT_FALSE(got.awaitingSize);
    }
    EXPECT_EQ(parallel.statusText, serial.statusText);
    EXPECT_EQ(parallel.linkCount, serial.linkCount);

    // The rules themselves, on a few rows: distinct names in the order of
    // the links, a failed HEAD, a missing length.
    const auto& rows = serial.rows;
    EXPECT_EQ(rows[0].savePath, "/pics/a.jpg");
    EXPECT_EQ(rows[1].savePath, "/pics/a(2).jpg");  // the slow one keeps its place
    EXPECT_EQ(rows[2].sizeText, "0");               // /gone/b.jpg
    EXPECT_EQ(rows[3].savePath, "/pics/a(3).jpg");
    EXPECT_EQ(rows[4].sizeText, "-1");  // /nolen/c.jpg
    EXPECT_EQ(rows[5].savePath, "/pics/a(4).jpg");
    EXPECT_EQ(rows[7].savePath, "/pics/a(5).jpg");

    // The slow answer came after the scan's end and last of all, without
    // holding the search up.
    EXPECT_FALSE(serial.slowAwaitedAtEnd);
    EXPECT_TRUE(parallel.slowAwaitedAtEnd);
    ASSERT_FALSE(parallel.answerOrder.empty());
    EXPECT_EQ(parallel.answerOrder.back(), server_.Url("/slow/a.jpg"));
}

TEST(SizeWorkersTest, AtMostSixQuestionsAtOnce) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 14; ++i) {
        files["/p" + std::to_string(i) + ".jpg"] = std::string(static_cast<std::size_t>(i), 'x');
    }
    test::CountingServer server(files, 150ms);
    Dispatcher dispatcher;
    SizeRequest sizes(10s);
    SizeWorkers workers(dispatcher, sizes);
    std::map<std::string, std::string> answers;
    for (const auto& [path, body] : files) {
        workers.Ask(server.Url(path), [&answers, path = path](const SizeAnswer& answer) {
            answers[path] = answer.sizeText;
        });
    }
    EXPECT_EQ(workers.Pending(), files.size());
    ASSERT_TRUE(dispatcher.RunUntil([&] { return workers.Pending() == 0; }, 20s));
    EXPECT_EQ(server.Peak(), SizeWorkers::kDefaultWorkers);
    ASSERT_EQ(answers.size(), files.size());
    for (const auto& [path, body] : files) {
        EXPECT_EQ(answers[path], std::to_string(body.size())) << path;
    }
}

// A new search drops the questions of the rows it empties, and closing
// does not wait for a server that never answers.
TEST(SizeWorkersTest, NewSearchAndClosingDropTheQuestionsAtOnce) {
    test::ScriptedServer server([](const test::Request&) {
        test::Reply reply;
        reply.hold = true;
        return reply;
    });
    Dispatcher dispatcher;
    THttpScan scan(dispatcher, [](const std::string&) {});
    scan.SetFileOfResults("");
    MemorySettings settings;
    SizeRequest sizes(30s);
    PictureRows rows(dispatcher);
    auto flow = std::make_unique<SearchFlow>(scan, settings, sizes, rows);
    for (int i = 0; i < 8; ++i) {
        flow->LinkFound(server.Url("/" + std::to_string(i) + ".jpg"));
    }
    ASSERT_TRUE(server.WaitForRequests(6, 5s));
    EXPECT_EQ(flow->SizesPending(), 8u);

    std::string url = "http://";  // refused: the rows and their questions stay
    EXPECT_FALSE(flow->StartSearch(url));
    EXPECT_EQ(flow->SizesPending(), 8u);
    EXPECT_EQ(rows.Count(), 8u);
    // What a started search does to the list it empties.
    rows.Clear();
    flow->CancelSizes();
    EXPECT_EQ(flow->SizesPending(), 0u);

    flow->LinkFound(server.Url("/late.jpg"));
    ASSERT_TRUE(server.WaitForRequests(7, 5s));
    const auto start = std::chrono::steady_clock::now();
    flow.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    dispatcher.ProcessPending();
    ASSERT_EQ(rows.Count(), 1u);
    EXPECT_TRUE(rows.At(0)->awaitingSize);  // never answered, never filled
    // The six held questions and the late one; the two queued ones were dropped.
    EXPECT_EQ(server.RequestCount(), 7u);
    server.Stop();
}
