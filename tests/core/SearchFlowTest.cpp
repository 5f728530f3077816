#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "core/rows/PictureRows.h"
#include "core/rows/RowStatus.h"
#include "core/search/SearchFlow.h"
#include "core/search/SizeRequest.h"
#include "core/settings/MemorySettings.h"
#include "downloadbar/FileProvenance.h"
#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

using namespace std::chrono_literals;
using namespace korvel::core;
using korvel::platform::Dispatcher;
using korvel::scanner::THttpScan;
using korvel::scanner::TObject;
using korvel::test::MakeTempDir;
using korvel::test::RemoveTree;
using korvel::test::Reply;
using korvel::test::Request;
using korvel::test::ScriptedServer;
using korvel::test::WriteFile;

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
            if (request.target.rfind("/status/", 0) == 0) {
                // "/status/<code>/name": that status.
                return Reply::Http(std::stoi(request.target.substr(8)), {}, "", false);
            }
            if (request.target.rfind("/moved/", 0) == 0) {
                return Reply::Http(302, {{"Location", "/p/final.jpg"}}, "", false);
            }
            if (request.target.rfind("/typed/", 0) == 0) {
                // "/typed/<type>/<subtype>/name": that Content-Type.
                const std::string type = request.target.substr(7, request.target.rfind('/') - 7);
                return Reply::Http(200, {{"Content-Length", "99"}, {"Content-Type", type}}, "",
                                   false);
            }
            if (!headType_.empty()) {
                return Reply::Http(200, {{"Content-Length", "1234"}, {"Content-Type", headType_}},
                                   "", false);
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
    std::string headType_;  // Content-Type of every HEAD answer, none when empty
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
    EXPECT_EQ(rows[1].state, RowState::rowFailed);
    EXPECT_EQ(rows[1].reason, server_.Url("/gone/c.jpg") + ": HTTP status 404 Not Found");
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[3], "   ( | )  4 已搜索，   正在搜索：" + server_.Url("/gone/c.jpg"));
    EXPECT_EQ(flow_.StatusText(), statuses[3]);
}

// A picture that the size request finds missing fails its row with the
// server's answer, whether the answer comes from a worker or at once; a
// server that only refuses HEAD leaves it to the download.
TEST_F(SearchFlowTest, AMissingPictureIsAFailedRowWithTheServersAnswer) {
    struct Case {
        const char* path;
        bool failed;
        const char* reason;
    };
    const Case cases[] = {
        {"/status/404/a.jpg", true, ": HTTP status 404 Not Found"},
        {"/status/410/b.jpg", true, ": HTTP status 410 Status"},  // the test server's phrase
        {"/status/500/c.jpg", true, ": HTTP status 500 Internal Server Error"},
        {"/status/405/d.jpg", false, ""},
        {"/p/e.jpg", false, ""},
    };
    SearchFlow atOnce(scan_, settings_, sizes_, rows_, 0);
    for (SearchFlow* flow : {&flow_, &atOnce}) {
        rows_.Clear();
        for (const Case& c : cases) {
            flow->LinkFound(server_.Url(c.path));
        }
        ASSERT_TRUE(SizesAnswered());
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), std::size(cases));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(cases[i].path);
            EXPECT_EQ(rows[i].state, cases[i].failed ? RowState::rowFailed : RowState::rowPending);
            EXPECT_EQ(rows[i].reason,
                      cases[i].failed ? server_.Url(cases[i].path) + cases[i].reason : "");
            EXPECT_EQ(StatusOf(rows[i], 0),
                      cases[i].failed ? RowStatus::failed : RowStatus::pending);
        }
    }
}

// A picture that redirects keeps its own address and name; the size and
// the address to download are those of the end of the redirects.
TEST_F(SearchFlowTest, ARedirectedPictureTakesTheSizeOfWhereItEnds) {
    flow_.LinkFound(server_.Url("/moved/a.jpg"));
    ASSERT_TRUE(SizesAnswered());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, RowState::rowPending) << rows[0].reason;
    EXPECT_EQ(rows[0].url, server_.Url("/moved/a.jpg"));
    EXPECT_EQ(rows[0].savePath, "/pics/a.jpg");
    EXPECT_EQ(rows[0].sizeText, "1234");
    ASSERT_TRUE(rows[0].remote);
    EXPECT_EQ(rows[0].remote->url, server_.Url("/p/final.jpg"));
    EXPECT_EQ(rows[0].remote->totalLength, 1234);
}

// The save path takes the decoded name, in kept folders too.
TEST_F(SearchFlowTest, SavePathsTakeTheNameInItsOwnScript) {
    flow_.LinkFound(server_.Url("/%E5%9B%BE/%E7%85%A7%E7%89%87%201.jpg"));
    flow_.LinkFound(server_.Url("/p/..%2F..%2Fx.jpg"));
    settings_.WriteString(Settings::kSection, Settings::kKeepFolders, "1");
    flow_.LinkFound(server_.Url("/k/%E7%85%A7%E7%89%87.jpg"));
    ASSERT_TRUE(SizesAnswered());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].savePath, "/pics/照片 1.jpg");
    EXPECT_EQ(rows[1].savePath, "/pics/..%2F..%2Fx.jpg");
    EXPECT_EQ(rows[2].savePath,
              "/pics/127.0.0.1:" + std::to_string(server_.Port()) + "/k/照片.jpg");
    for (const auto& row : rows) {
        EXPECT_EQ(row.state, RowState::rowPending) << row.reason;
    }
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

// A run killed before its job kept the names it gave last meets the links
// again, maybe in another order: a file already written for an address keeps
// its numbered name, so that no two pictures swap names, and the free names
// go to the others.
TEST_F(SearchFlowTest, AFileWrittenForAnAddressKeepsItsNumberedName) {
    const std::string folder = MakeTempDir("korvel-names");
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, folder);
    const auto written = [&](const std::string& name, const std::string& path) {
        WriteFile(folder + "/" + name, "partial");
        ASSERT_EQ(korvel::downloadbar::WriteProvenance(folder + "/" + name,
                                                       {server_.Url(path), "", "", std::nullopt}),
                  "");
    };
    written("a(2).jpg", "/y/a.jpg");
    written("a(4).jpg", "/v/a.jpg");  // after a name never written
    ::symlink((folder + "/a(2).jpg").c_str(), (folder + "/a(5).jpg").c_str());
    for (const char* path : {"/y/a.jpg", "/x/a.jpg", "/w/a.jpg", "/v/a.jpg", "/u/a.jpg"}) {
        flow_.LinkFound(server_.Url(path));
    }
    ASSERT_TRUE(SizesAnswered());
    std::vector<std::string> paths;
    for (const auto& row : Rows()) {
        paths.push_back(row.savePath.substr(folder.size()));
    }
    // The link is someone else's: /u/ passes over it.
    EXPECT_EQ(paths, (std::vector<std::string>{"/a(2).jpg", "/a.jpg", "/a(3).jpg", "/a(4).jpg",
                                               "/a(6).jpg"}));
    RemoveTree(folder);
}

TEST_F(SearchFlowTest, NamesThatWouldLeaveTheFolderFailTheRow) {
    // A type names no empty or dot-only file, but a NUL byte still comes
    // through, and so does a picture without an extension whose name is "..".
    flow_.LinkFound(std::string("http://127.0.0.1:9/p/a\0b.jpg", 28));
    headType_ = "image/jpeg";
    flow_.LinkFound(server_.Url("/p/.."), 'S');
    ASSERT_TRUE(SizesAnswered());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.state, RowState::rowFailed) << row.url;
        EXPECT_NE(row.reason.find(row.url), std::string::npos) << row.reason;
    }
}

TEST_F(SearchFlowTest, PicturesWithoutAnExtensionAreListedByTheirContentType) {
    struct Case {
        const char* path;
        char hrefOrSrc;
        const char* type;
        bool classic;
        const char* savePath;  // "" for no row
    };
    const Case cases[] = {
        {"/typed/image/jpeg/image.php?id=7", 'S', "jpg", false, "/pics/image.php?id=7.jpg"},
        {"/typed/image/jpeg/abc123", 'S', "JPEG", false, "/pics/abc123.jpg"},
        {"/typed/image/png/abc123", 'S', "jpg", false, ""},  // not the chosen type
        {"/typed/image/png/abc123", 'S', "jpg,png", false, "/pics/abc123.png"},
        {"/typed/image/webp/abc123", 'S', "all pictures", false, "/pics/abc123.webp"},
        {"/typed/image/jpeg/a.JPG?v=2", 'S', "jpg", false, "/pics/a.JPG?v=2"},
        {"/typed/text/html/page.php?id=7", 'S', "jpg", false, ""},  // a page
        {"/gone/abc123", 'S', "jpg", false, ""},                    // an error
        {"/typed/image/jpeg/abc123", 'H', "jpg", false, ""},        // a link is no picture's place
        {"/typed/image/jpeg/abc123", 'S', "jpg", true, ""},         // the classic search asks not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        rows_.Clear();
        scan_.SetClassic(c.classic);
        flow_.SetTypeText(c.type);
        const std::size_t heads = server_.Requests().size();
        flow_.LinkFound(server_.Url(c.path), c.hrefOrSrc);
        ASSERT_TRUE(SizesAnswered());
        const auto rows = Rows();
        if (*c.savePath == '\0') {
            EXPECT_TRUE(rows.empty());
        } else {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].savePath, c.savePath);
            EXPECT_EQ(rows[0].sizeText, "99");
            EXPECT_EQ(rows[0].url, server_.Url(c.path));
            EXPECT_FALSE(rows[0].awaitingSize);
        }
        EXPECT_EQ(server_.Requests().size() - heads, c.classic || c.hrefOrSrc != 'S' ? 0u : 1u);
    }
}

TEST_F(SearchFlowTest, StartHandsOverTheClassicAndLargestSrcsetSettings) {
    page_ = "<img src=a.jpg>";
    for (const char* value : {"1", "0", ""}) {
        SCOPED_TRACE(value);
        settings_.WriteString(Settings::kSection, Settings::kClassic, value);
        settings_.WriteString(Settings::kSection, Settings::kLargestSrcsetOnly, value);
        std::string url = server_.BaseUrl() + "/";
        ASSERT_TRUE(Search(url));
        EXPECT_EQ(scan_.Classic(), *value == '1');
        EXPECT_EQ(scan_.LargestSrcsetOnly(), *value == '1');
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
