#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/MemorySettings.h"
#include "core/PostingTimer.h"
#include "core/SearchSession.h"
#include "downloadbar/TDownBar.h"
#include "platform/Dispatcher.h"
#include "tests/support/ScriptedServer.h"

using namespace std::chrono_literals;
using namespace korvel::core;
using korvel::platform::Dispatcher;
using korvel::scanner::TObject;
using korvel::test::Reply;
using korvel::test::Request;
using korvel::test::ScriptedServer;

namespace {

// A page with one picture and one other link; every HEAD answers 1234 bytes.
Reply Answer(const Request& request) {
    if (request.method == "HEAD") {
        return Reply::Http(200, {{"Content-Length", "1234"}}, "", false);
    }
    if (request.target == "/") {
        return Reply::Html("<a href=\"/b.html\">b</a><img src=\"/a.jpg\">");
    }
    return Reply::Http(404, {}, "");
}

// A session on a scripted site, at depth 1, with no results file; the bar
// and timer it may lend to its runner outlive it.
class SearchSessionTest : public ::testing::Test {
protected:
    SearchSessionTest() {
        settings_.WriteString(Settings::kSection, Settings::kLevel, "1");
        session_.Scan().SetFileOfResults("");
        session_.Scan().OnWorking = [this](TObject&, bool working) { ended_ = !working; };
    }
    // Starts a search at `url` and runs it to its end.
    bool Search(std::string& url) {
        ended_ = false;
        return session_.StartSearch(url) && dispatcher_.RunUntil([this] { return ended_; }, 20s);
    }

    ScriptedServer server_{Answer};
    Dispatcher dispatcher_;
    MemorySettings settings_;
    korvel::downloadbar::TDownBar bar_;
    PostingTimer timer_{dispatcher_, 1000ms};
    SearchSession session_{dispatcher_, [](const std::string&) {}};
    bool ended_ = false;
};

// The session alone wires the search: every found link reaches OnLinkFound
// as one record, the matching one becomes a row with its size, and the
// session's runner stands ready over those rows.
TEST_F(SearchSessionTest, FoundLinksBecomeRecordsAndRowsWithoutFurtherWiring) {
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, "/nonexistent-korvel");
    std::vector<FoundLinkRecord> links;
    session_.OnLinkFound = [&](const FoundLinkRecord& link) { links.push_back(link); };
    session_.UseSettings(settings_);
    session_.EnableDownloads(bar_, timer_);

    std::string url = "127.0.0.1:" + std::to_string(server_.Port()) + "/";
    ASSERT_TRUE(Search(url));
    EXPECT_EQ(url, server_.Url("/"));
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return session_.Flow().SizesPending() == 0; }, 10s));

    ASSERT_EQ(links.size(), 2u);
    const FoundLinkRecord* picture = nullptr;
    for (const auto& link : links) {
        EXPECT_EQ(link.fromUrl, server_.Url("/")) << link.urlFound;
        if (link.urlFound == server_.Url("/a.jpg")) {
            picture = &link;
        }
    }
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->typeLink, "jpg");
    EXPECT_EQ(picture->hrefOrSrc, 'S');
    const auto rows = session_.Rows().Snapshot();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, server_.Url("/a.jpg"));
    EXPECT_EQ(rows[0].sizeText, "1234");
    EXPECT_EQ(rows[0].savePath, "/nonexistent-korvel/a.jpg");
    EXPECT_TRUE(session_.HasRunner());
    EXPECT_FALSE(session_.Runner().PassRunning());
}

// The front end's guard wraps the handling of every found link: a handler
// that throws skips the rest of it (no row), as in the window's error report.
TEST_F(SearchSessionTest, TheGuardWrapsTheHandlingOfEveryFoundLink) {
    int guarded = 0;
    session_.GuardLinkFound = [&](const std::function<void()>& handle) {
        ++guarded;
        try {
            handle();
        } catch (const std::runtime_error&) {
        }
    };
    session_.OnLinkFound = [](const FoundLinkRecord&) { throw std::runtime_error("refused"); };
    session_.UseSettings(settings_);

    std::string url = server_.Url("/");
    ASSERT_TRUE(Search(url));
    EXPECT_EQ(guarded, 2);
    EXPECT_EQ(session_.Rows().Count(), 0u);
}

}  // namespace
