#include "platform/ConnectionShare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/CookieJar.h"
#include "platform/HttpRequest.h"
#include "platform/InternetSession.h"
#include "platform/TcpConnection.h"
#include "tests/support/LookupCounter.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;
using test::LookupCounter;
using test::Reply;
using test::Request;
using test::ScriptedServer;

// A name that no resolver answers (RFC 2606).
constexpr const char* kUnresolvable = "korvel-share-test.invalid";

// Keeps every connection open, as common servers do: sizes by HEAD, pages
// by GET, and a cookie on the first size answer.
Reply KeepAliveAnswer(const Request& request) {
    Reply reply;
    if (request.method == "HEAD") {
        std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "image/jpeg"},
                                                                    {"Content-Length", "4321"},
                                                                    {"Connection", "keep-alive"}};
        if (request.Header("Cookie").empty()) {
            headers.emplace_back("Set-Cookie", "visit=1; Path=/");
        }
        reply = Reply::Http(200, headers, "", false);
    } else {
        reply = Reply::Http(200, {{"Content-Type", "text/html"}, {"Connection", "keep-alive"}},
                            "<html><body><a href=\"a.jpg\">a</a></body></html>");
    }
    reply.keepAlive = true;
    return reply;
}

// One request on a thread of its own, as the size workers and page fetch
// threads make them; true when it got its whole answer.
bool RequestOnThread(ConnectionShare* share, const std::string& url, RequestOptions options) {
    bool ok = false;
    std::thread worker([&] {
        InternetSession session({"Agent", ProxyMode::Direct, "", share});
        options.deadline = std::chrono::steady_clock::now() + 10s;
        HttpRequest request(session, url, options);
        if (!request.Send() || request.StatusCode() != 200) {
            return;
        }
        char piece[512];
        std::size_t read = 0;
        for (int guard = 0; guard < 1000; ++guard) {
            if (!request.Read(piece, sizeof piece, read)) {
                return;
            }
            if (read == 0) {
                ok = true;
                return;
            }
        }
    });
    worker.join();
    return ok;
}

RequestOptions SizeQuestion(CookieJar& cookies) {
    RequestOptions options;
    options.method = "HEAD";
    options.headers = {"Accept: text/html, */*"};
    options.followRedirects = false;
    options.cookies = &cookies;
    return options;
}

RequestOptions PageFetch() {
    RequestOptions options;
    options.version = HttpVersion::Http10;
    options.headers = {"Connection: Keep-Alive"};
    return options;
}

TEST(ConnectionShare, SizeRequestsAndAPageFetchToOneServerShareOneConnection) {
    struct Case {
        bool shared;
        int connections;
    };
    for (const Case c : {Case{true, 1}, Case{false, 3}}) {
        SCOPED_TRACE(c.shared ? "with a share" : "without a share");
        ScriptedServer server(KeepAliveAnswer);
        ConnectionShare share;
        ConnectionShare* used = c.shared ? &share : nullptr;
        CookieJar cookies;
        EXPECT_TRUE(RequestOnThread(used, server.Url("/img/a.jpg"), SizeQuestion(cookies)));
        EXPECT_TRUE(RequestOnThread(used, server.Url("/img/b.jpg"), SizeQuestion(cookies)));
        EXPECT_TRUE(RequestOnThread(used, server.Url("/page.html"), PageFetch()));
        const std::vector<Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(server.AcceptedConnections(), c.connections);
        // The cookie store still works beside the share.
        EXPECT_EQ(requests[1].Header("Cookie"), "visit=1");
        EXPECT_EQ(requests[2].version, "HTTP/1.0");
    }
}

TEST(ConnectionShare, AConnectionIsKeptOnlyWhenTheServerAllowsIt) {
    // A page fetch without keep-alive, as HTTP/1.0 has it by default: the
    // server closes, and the next request opens a new connection.
    ScriptedServer server([](const Request&) { return Reply::Html("<html>x</html>"); });
    ConnectionShare share;
    RequestOptions plain;
    plain.version = HttpVersion::Http10;
    EXPECT_TRUE(RequestOnThread(&share, server.Url("/1.html"), plain));
    EXPECT_TRUE(RequestOnThread(&share, server.Url("/2.html"), plain));
    EXPECT_EQ(server.AcceptedConnections(), 2);
}

TEST(ConnectionShare, AnUnresolvableHostIsLookedUpOncePerSearch) {
    const std::string url = std::string("http://") + kUnresolvable + "/pic.jpg";
    for (int search = 0; search < 2; ++search) {
        SCOPED_TRACE("search " + std::to_string(search + 1));
        auto owned = std::make_shared<ConnectionShare>();
        ConnectionShare& share = *owned;
        LookupCounter counter;
        share.SetTrace([&counter](const void* transfer, const std::string& line) {
            counter.Line(transfer, line);
        });
        InternetSession session({"Agent", ProxyMode::Direct, "", &share});
        std::vector<std::string> errors;
        for (int attempt = 0; attempt < 3; ++attempt) {
            HttpRequest request(session, url, {});
            EXPECT_FALSE(request.Send());
            EXPECT_EQ(request.Error(), RequestError::Failed);
            errors.push_back(request.ErrorText());
        }
        // The download bar's connection meets the same table.
        TcpConnection connection;
        TcpConnection::Options options;
        options.share = owned;
        EXPECT_FALSE(connection.Connect(kUnresolvable, 80, options));
        EXPECT_EQ(counter.Failures(), 1) << counter.Trace();
        for (const std::string& error : errors) {
            EXPECT_NE(error.find(kUnresolvable), std::string::npos) << error;
        }
        EXPECT_NE(connection.LastError().find("Could not resolve host"), std::string::npos)
            << connection.LastError();
    }
}

TEST(ConnectionShare, TransfersStartedTogetherWaitForOneLookup) {
    ConnectionShare share;
    LookupCounter counter;
    share.SetTrace([&counter](const void* transfer, const std::string& line) {
        counter.Line(transfer, line);
    });
    const std::string url = std::string("http://") + kUnresolvable + "/page.html";
    std::vector<std::thread> workers;
    std::atomic<int> failed{0};
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            InternetSession session({"Agent", ProxyMode::Direct, "", &share});
            RequestOptions options;
            options.deadline = std::chrono::steady_clock::now() + 30s;
            HttpRequest request(session, url, options);
            if (!request.Send() && request.Error() == RequestError::Failed) {
                ++failed;
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failed.load(), 4);
    EXPECT_EQ(counter.Failures(), 1) << counter.Trace();
}

TEST(ConnectionShare, AWaitForAnotherLookupEndsWithAbort) {
    ConnectionShare share;
    const std::string key = ConnectionShare::LookupKey("", "slow.example");
    ASSERT_EQ(share.BeginLookup(key, std::chrono::steady_clock::time_point::max(), {}),
              LookupTurn::Probe);
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.store(true);
    });
    EXPECT_EQ(share.BeginLookup(key, std::chrono::steady_clock::time_point::max(),
                                [&] { return stop.load(); }),
              LookupTurn::Stopped);
    stopper.join();
    // The first lookup ends without an answer: the next transfer tries again.
    share.EndLookup(key, LookupOutcome::Unknown);
    EXPECT_EQ(share.BeginLookup(key, std::chrono::steady_clock::now() + 1s, {}), LookupTurn::Probe);
    share.EndLookup(key, LookupOutcome::Resolved);
    EXPECT_EQ(share.BeginLookup(key, std::chrono::steady_clock::now() + 1s, {}), LookupTurn::Go);
}

// A connection kept for the next download outlives the search that opened
// it (a new search makes a new share); closing it later takes the locks of
// the share it is attached to, which must still be there.
TEST(ConnectionShare, AKeptConnectionKeepsItsShareUntilItCloses) {
    ScriptedServer server(KeepAliveAnswer);
    TcpConnection connection;
    {
        TcpConnection::Options options;
        options.share = std::make_shared<ConnectionShare>();
        ASSERT_TRUE(connection.Connect("127.0.0.1", server.Port(), options))
            << connection.LastError();
    }  // the search's own reference is gone here
    EXPECT_TRUE(connection.Send("HEAD /a.jpg HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(connection.WaitForData(5s), ReceiveStatus::Data);
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
}

}  // namespace
}  // namespace korvel::platform
