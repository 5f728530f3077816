#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/MemorySettings.h"
#include "core/PictureRows.h"
#include "core/SearchFlow.h"
#include "core/SizeRequest.h"
#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "tests/support/ScriptedServer.h"

using namespace std::chrono_literals;
using namespace korvel::core;
using korvel::platform::Dispatcher;
using korvel::scanner::THttpScan;
using korvel::scanner::TObject;
using korvel::test::Reply;
using korvel::test::Request;
using korvel::test::ScriptedServer;

namespace {

// A scanner, the size client and the rows around one search flow; the
// server answers every HEAD with a length of 1234, except for /gone/.
class SearchFlowTest : public ::testing::Test {
protected:
    SearchFlowTest() : server_([this](const Request& request) { return Answer(request); }) {
        scan_.SetFileOfResults("");
        scan_.OnLinkFound = [this](TObject&, const std::string& UrlFound, const std::string&,
                                   const std::string&, const std::string&, const std::string&,
                                   const std::string&, const std::string&, std::string&, char, int,
                                   bool&) { flow_.LinkFound(UrlFound); };
        scan_.OnWorking = [this](TObject&, bool working) { ended_ = !working; };
        settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, "/pics");
    }

    Reply Answer(const Request& request) {
        if (request.method == "HEAD") {
            if (request.target.rfind("/gone/", 0) == 0) {
                return Reply::Http(404, {}, "");
            }
            return Reply::Http(200, {{"Content-Length", "1234"}}, "", false);
        }
        if (request.target == "/") {
            return Reply::Html(page_);
        }
        return Reply::Http(404, {}, "");
    }

    std::vector<PictureRow> Rows() const { return rows_.Snapshot(); }
    // Runs the main thread until every size answer has filled its row.
    bool SizesAnswered() {
        return dispatcher_.RunUntil([this] { return flow_.SizesPending() == 0; }, 10s);
    }
    std::size_t PageFetches(const std::string& target) const {
        std::size_t count = 0;
        for (const auto& request : server_.Requests()) {
            count += request.method == "GET" && request.target == target ? 1 : 0;
        }
        return count;
    }
    // Starts a search and runs it to its end.
    bool Search(std::string& url) {
        ended_ = false;
        return flow_.StartSearch(url) && dispatcher_.RunUntil([this] { return ended_; }, 20s) &&
               SizesAnswered();
    }

    ScriptedServer server_;
    Dispatcher dispatcher_;
    THttpScan scan_{dispatcher_};
    MemorySettings settings_;
    SizeRequest sizes_{5s};
    PictureRows rows_{dispatcher_};
    SearchFlow flow_{scan_, settings_, sizes_, rows_};
    std::string page_;
    bool ended_ = false;
};

}  // namespace

TEST_F(SearchFlowTest, RowsCarryTheLinkCountSizeAndSavePath) {
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, "/pics/");
    std::vector<std::string> statuses;
    flow_.OnStatusText = [&](const std::string& text) { statuses.push_back(text); };
    for (const char* path : {"/p/index.html", "/p/a.jpg", "/p/b.gif", "/gone/c.jpg"}) {
        flow_.LinkFound(server_.Url(path));
    }
    // Listed at once with ID and URL; size and save path come with the answer.
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, "4");
    EXPECT_TRUE(rows[1].awaitingSize);
    EXPECT_EQ(rows[1].sizeText, "");
    EXPECT_EQ(rows[1].savePath, "");
    ASSERT_TRUE(SizesAnswered());
    rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[1].awaitingSize);
    EXPECT_EQ(rows[0].id, "2");
    EXPECT_EQ(rows[0].url, server_.Url("/p/a.jpg"));
    EXPECT_EQ(rows[0].sizeText, "1234");
    EXPECT_EQ(rows[0].savePath, "/pics//a.jpg");  // the folder is used as stored
    EXPECT_EQ(rows[0].state, RowState::rowPending);
    EXPECT_EQ(rows[1].id, "4");
    EXPECT_EQ(rows[1].sizeText, "0");  // the HEAD request failed
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[3], "   ( | )  4 已搜索，   正在搜索：" + server_.Url("/gone/c.jpg"));
    EXPECT_EQ(flow_.StatusText(), statuses[3]);
}

TEST_F(SearchFlowTest, SaveFolderIsReadForEveryLink) {
    flow_.LinkFound(server_.Url("/a.jpg"));
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, "");
    flow_.LinkFound(server_.Url("/b.jpg"));
    ASSERT_TRUE(SizesAnswered());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].savePath, "/pics/a.jpg");
    EXPECT_EQ(rows[1].savePath, "/b.jpg");
}

TEST_F(SearchFlowTest, LinksWithOneFileNameGetDistinctSavePaths) {
    for (const char* path : {"/x/a.jpg", "/y/a.jpg", "/z/a(2).jpg", "/w/a.jpg"}) {
        flow_.LinkFound(server_.Url(path));
    }
    ASSERT_TRUE(SizesAnswered());
    std::vector<std::string> paths;
    for (const auto& row : Rows()) {
        paths.push_back(row.savePath);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/pics/a.jpg", "/pics/a(2).jpg", "/pics/a(2)(2).jpg",
                                               "/pics/a(3).jpg"}));
}

TEST_F(SearchFlowTest, NamesThatWouldLeaveTheFolderFailTheRow) {
    flow_.SetTypeText(".");
    flow_.LinkFound("http://127.0.0.1:9/p/..");
    flow_.SetTypeText(" ");
    flow_.LinkFound(server_.Url("/p/"));
    ASSERT_TRUE(SizesAnswered());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.state, RowState::rowFailed) << row.url;
        EXPECT_NE(row.reason.find(row.url), std::string::npos) << row.reason;
    }
}

TEST_F(SearchFlowTest, StartAddsTheSchemeHandsOverTheLevelAndCrawls) {
    page_ =
        "<html><body><a href=\"next.html\">n</a><img src=\"a.jpg\"><img src=\"b.gif\">"
        "<img src=\"sub/c.jpg\"></body></html>";
    rows_.Add(PictureRow{});  // a row of an earlier search
    settings_.WriteString(Settings::kSection, Settings::kLevel, "0");
    std::string url = "127.0.0.1:" + std::to_string(server_.Port()) + "/";
    flow_.OnStatusText = [&](const std::string&) { EXPECT_EQ(scan_.DepthSearchLevel(), 3); };
    ASSERT_TRUE(Search(url));
    EXPECT_EQ(url, server_.BaseUrl() + "/");
    EXPECT_EQ(scan_.DepthSearchLevel(), 3);  // Level 0 is ignored
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].url, server_.Url("/a.jpg"));
    EXPECT_EQ(rows[1].url, server_.Url("/sub/c.jpg"));
    EXPECT_EQ(rows[1].id, std::to_string(std::stoi(rows[0].id) + 2));  // b.gif counted between
    EXPECT_EQ(rows[1].savePath, "/pics/c.jpg");

    // A second search numbers from 1 again with the Level of the settings.
    settings_.WriteString(Settings::kSection, Settings::kLevel, "1");
    flow_.OnStatusText = nullptr;
    const auto pagesBefore = PageFetches("/next.html");
    ASSERT_TRUE(Search(url));
    EXPECT_EQ(scan_.DepthSearchLevel(), 1);
    EXPECT_EQ(PageFetches("/next.html"), pagesBefore);  // depth 1: links not followed
    EXPECT_EQ(Rows().at(0).id, rows[0].id);
}

// A typo must not cost the rows found: a refused start leaves the list.
TEST_F(SearchFlowTest, RefusedStartKeepsTheRows) {
    rows_.Add(PictureRow{});
    for (const char* typed : {"http://", "http://:80/"}) {
        std::string url = typed;
        EXPECT_FALSE(flow_.StartSearch(url)) << typed;
        EXPECT_EQ(url, typed);
        EXPECT_EQ(rows_.Count(), 1u) << typed;
    }
}
