#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/search/SearchSession.h"
#include "core/settings/MemorySettings.h"
#include "core/timers/PostingTimer.h"
#include "downloadbar/TDownBar.h"
#include "platform/Dispatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LookupCounter.h"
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

// Keeps every connection open, as common servers do: the page (with a
// cookie) and the sizes of its two pictures.
Reply KeepAliveAnswer(const Request& request) {
    Reply reply;
    if (request.method == "HEAD") {
        reply =
            Reply::Http(200, {{"Content-Length", "1234"}, {"Connection", "keep-alive"}}, "", false);
    } else {
        reply = Reply::Http(200,
                            {{"Content-Type", "text/html"},
                             {"Connection", "keep-alive"},
                             {"Set-Cookie", "visit=1; Path=/"}},
                            "<IMG\nSRC=\"/a.jpg\"><img src=\"/b.jpg\">");
    }
    reply.keepAlive = true;
    return reply;
}

// The page fetch and the size requests of one search reach one server over
// one connection, and the search's cookies still go with every request.
TEST_F(SearchSessionTest, APageFetchAndTheSizeRequestsOfASearchShareOneConnection) {
    ScriptedServer server(KeepAliveAnswer);
    // One size worker: the two questions come one after the other, so one
    // kept connection can serve both.
    SearchSession session(
        dispatcher_, [](const std::string&) {}, 1);
    session.Scan().SetFileOfResults("");
    bool ended = false;
    session.Scan().OnWorking = [&](TObject&, bool working) { ended = !working; };
    session.UseSettings(settings_);
    std::string url = server.Url("/");
    ASSERT_TRUE(session.StartSearch(url));
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return ended; }, 20s));
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return session.Flow().SizesPending() == 0; }, 10s));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].Header("Connection"), "Keep-Alive");
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "HEAD");
        EXPECT_EQ(requests[i].Header("Cookie"), "visit=1") << requests[i].target;
    }
    EXPECT_EQ(server.AcceptedConnections(), 1);
    for (const auto& row : session.Rows().Snapshot()) {
        EXPECT_EQ(row.sizeText, "1234") << row.url;
    }
}

// Three pictures on a host that no resolver knows (RFC 2606): their size
// requests and downloads meet one failed look-up per search.
TEST_F(SearchSessionTest, AnUnreachableHostIsLookedUpOncePerSearch) {
    const std::string host = "korvel-session-test.invalid";
    ScriptedServer server([&host](const Request& request) {
        if (request.method == "GET" && request.target == "/") {
            return Reply::Html("<img src=\"http://" + host + "/a.jpg\"><img src=\"http://" + host +
                               "/b.jpg\">\n<img src=\"http://" + host + "/c.jpg\">");
        }
        return Reply::Http(404, {}, "");
    });
    korvel::test::LookupCounter counter;
    session_.SetConnectionTrace([&counter](const void* transfer, const std::string& line) {
        counter.Line(transfer, line);
    });
    const std::string save = korvel::test::MakeTempDir("korvel-session");
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, save);
    session_.UseSettings(settings_);
    session_.EnableDownloads(bar_, timer_);
    const auto allFailed = [this] {
        for (const auto& row : session_.Rows().Snapshot()) {
            if (row.state != RowState::rowFailed) {
                return false;
            }
        }
        return true;
    };
    for (int search = 1; search <= 2; ++search) {
        SCOPED_TRACE("search " + std::to_string(search));
        counter.Clear();
        std::string url = server.Url("/");
        ASSERT_TRUE(Search(url));
        ASSERT_TRUE(dispatcher_.RunUntil([&] { return session_.Flow().SizesPending() == 0; }, 20s));
        ASSERT_EQ(session_.Rows().Count(), 3u);
        // The rows (size "0" after the failed question) are downloaded too;
        // after the first search's pass they start by themselves.
        if (!session_.Runner().PassRunning()) {
            session_.StartDownloads();
        }
        ASSERT_TRUE(dispatcher_.RunUntil(allFailed, 20s));
        for (const auto& row : session_.Rows().Snapshot()) {
            EXPECT_EQ(row.state, RowState::rowFailed) << row.url;
            EXPECT_NE(row.reason.find(host), std::string::npos) << row.reason;
        }
        EXPECT_EQ(counter.Failures(), 1) << counter.Trace();
    }
    session_.DisableDownloads();
    korvel::test::RemoveTree(save);
}

// The first picture's download answer sets a cookie (the bar reads its
// answers itself, outside libcurl); the search keeps it in its policy's
// store, and the next download of the search carries it.
TEST_F(SearchSessionTest, ACookieThatADownloadAnswerSetsGoesWithTheSearchsLaterRequests) {
    int picturesSent = 0;
    ScriptedServer server([&picturesSent](const Request& request) {
        if (request.target == "/") {
            return Reply::Html("<img src=\"/a.jpg\"><img src=\"/b.jpg\">");
        }
        if (request.method == "HEAD") {
            return Reply::Http(200, {{"Content-Type", "image/jpeg"}, {"Content-Length", "4"}}, "",
                               false);
        }
        std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "image/jpeg"}};
        if (picturesSent++ == 0) {
            headers.emplace_back("Set-Cookie", "dl=first; Path=/");
        }
        return Reply::Http(200, headers, "jpeg");
    });
    const std::string save = korvel::test::MakeTempDir("korvel-session-cookie");
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, save);
    settings_.WriteString(Settings::kSection, Settings::kParallel, "1");
    session_.UseSettings(settings_);
    session_.EnableDownloads(bar_, timer_);
    std::string url = server.Url("/");
    ASSERT_TRUE(Search(url));
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return session_.Flow().SizesPending() == 0; }, 20s));
    ASSERT_EQ(session_.Rows().Count(), 2u);
    ASSERT_NE(session_.Policy(), nullptr);
    if (!session_.Runner().PassRunning()) {
        session_.StartDownloads();
    }
    const auto allDone = [this] {
        for (const auto& row : session_.Rows().Snapshot()) {
            if (row.state != RowState::rowDownloaded) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(dispatcher_.RunUntil(allDone, 20s));

    std::vector<Request> gets;
    for (const Request& request : server.Requests()) {
        if (request.method == "GET" && request.target != "/") {
            gets.push_back(request);
        }
    }
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].Header("Cookie"), "");
    EXPECT_EQ(gets[1].Header("Cookie"), "dl=first") << gets[1].target;
    // The cookie is the search's: in its store, for any later request.
    EXPECT_EQ(session_.Policy()->Cookies().HeaderFor(server.Url("/c.jpg")), "dl=first");
    session_.DisableDownloads();
    korvel::test::RemoveTree(save);
}

}  // namespace
