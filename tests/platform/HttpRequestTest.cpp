#include "platform/HttpRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CookieJar.h"
#include "platform/InternetSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProxyEnvironment.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;
using test::ProxyEnvironment;
using test::Reply;
using test::ScriptedServer;

// Reads the whole body in small pieces; nullopt when a read fails.
std::optional<std::string> ReadAll(HttpRequest& request) {
    std::string body;
    char piece[1000];
    for (int guard = 0; guard < 100000; ++guard) {
        std::size_t read = 0;
        if (!request.Read(piece, sizeof piece, read)) {
            return std::nullopt;
        }
        if (read == 0) {
            return body;
        }
        body.append(piece, read);
    }
    return std::nullopt;
}

TEST(HttpRequest, SendsThePageFetchRequest) {
    ScriptedServer server;
    server.Enqueue(Reply::Html("<html></html>"));
    InternetSession session({"Agent/1.0", ProxyMode::Direct, ""});
    RequestOptions options;
    options.version = HttpVersion::Http10;
    options.referrer = "http://referrer.example/page.html";
    options.headers = {"Pragma: no-cache"};
    HttpRequest request(session, server.Url("/a/b.html?q=1"), options);
    ASSERT_TRUE(request.Send()) << request.ErrorText();
    EXPECT_EQ(ReadAll(request), "<html></html>");

    const auto sent = server.Requests().at(0);
    EXPECT_EQ(sent.raw.substr(0, sent.raw.find("\r\n")), "GET /a/b.html?q=1 HTTP/1.0");
    EXPECT_EQ(sent.Header("Referer"), "http://referrer.example/page.html");
    EXPECT_EQ(sent.Header("User-Agent"), "Agent/1.0");
    EXPECT_EQ(sent.Header("Pragma"), "no-cache");
    EXPECT_EQ(sent.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
}

// The size request of the application: HEAD over HTTP/1.1 with its own
// headers, redirects not followed, bounded in time.
TEST(HttpRequest, HeadRequestWithoutFollowingRedirects) {
    ScriptedServer server;
    server.Enqueue(Reply::Http(301, {{"Location", "/elsewhere.jpg"}, {"Content-Length", "0"}}, ""));
    InternetSession session({"SizeAgent", ProxyMode::Direct, ""});
    RequestOptions options;
    options.method = "HEAD";
    options.headers = {"Accept: image/*"};
    options.followRedirects = false;
    options.deadline = std::chrono::steady_clock::now() + 5s;
    HttpRequest request(session, server.Url("/pic.jpg"), options);
    ASSERT_TRUE(request.Send()) << request.ErrorText();
    EXPECT_EQ(request.StatusCode(), 301);
    EXPECT_EQ(request.Header("Location"), "/elsewhere.jpg");
    EXPECT_EQ(ReadAll(request), "");
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto sent = server.Requests().at(0);
    EXPECT_EQ(sent.raw.substr(0, sent.raw.find("\r\n")), "HEAD /pic.jpg HTTP/1.1");
    EXPECT_EQ(sent.Header("Accept"), "image/*");
    EXPECT_EQ(sent.Header("User-Agent"), "SizeAgent");
}

TEST(HttpRequest, FollowedRedirectLeavesTheFinalHead) {
    ScriptedServer server;
    server.Enqueue(Reply::Http(302, {{"Location", "/b.html"}}, "moved"));
    server.Enqueue(Reply::Html("final"));
    InternetSession session({"", ProxyMode::Direct, ""});
    HttpRequest request(session, server.Url("/a.html"), {});
    ASSERT_TRUE(request.Send()) << request.ErrorText();
    EXPECT_EQ(request.StatusCode(), 200);
    EXPECT_EQ(request.RawHeaders().rfind("HTTP/1.1 200", 0), 0u) << request.RawHeaders();
    EXPECT_EQ(ReadAll(request), "final");
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests().at(1).target, "/b.html");
}

// Far more than the buffer holds, read slowly: the transfer pauses and
// resumes without losing or reordering a byte.
TEST(HttpRequest, LargeBodyArrivesIntactThroughTheBoundedBuffer) {
    std::string body(3 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    }
    ScriptedServer server;
    server.Enqueue(Reply::Html(body));
    InternetSession session({"", ProxyMode::Direct, ""});
    HttpRequest request(session, server.Url("/big"), {});
    ASSERT_TRUE(request.Send()) << request.ErrorText();
    EXPECT_EQ(request.ContentLength(), static_cast<std::int64_t>(body.size()));
    const auto received = ReadAll(request);
    ASSERT_TRUE(received.has_value()) << request.ErrorText();
    EXPECT_TRUE(*received == body);
}

TEST(HttpRequest, BodyCutShortFails) {
    ScriptedServer server;
    Reply reply = Reply::Html(std::string(5000, 'x'));
    reply.closeAfter = reply.bytes.size() - 1000;
    server.Enqueue(reply);
    InternetSession session({"", ProxyMode::Direct, ""});
    HttpRequest request(session, server.Url("/"), {});
    ASSERT_TRUE(request.Send());
    EXPECT_FALSE(ReadAll(request).has_value());
    EXPECT_EQ(request.Error(), RequestError::Failed);
}

// Abort from another thread ends a call that waits for a server that
// accepted the connection and never answers.
TEST(HttpRequest, AbortReturnsABlockedSendAtOnce) {
    for (const bool throughSession : {false, true}) {
        ScriptedServer server;
        Reply hold;
        hold.hold = true;
        server.Enqueue(hold);
        InternetSession session({"", ProxyMode::Direct, ""});
        HttpRequest request(session, server.Url("/"), {});
        std::thread aborter([&] {
            server.WaitForRequests(1, 5s);
            std::this_thread::sleep_for(100ms);
            throughSession ? session.Abort() : request.Abort();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(request.Send());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        aborter.join();
        EXPECT_EQ(request.Error(), RequestError::Aborted) << throughSession;
        EXPECT_LT(elapsed, 2s);
        std::size_t read = 0;
        char byte = 0;
        EXPECT_FALSE(request.Read(&byte, 1, read));
    }
}

TEST(HttpRequest, DeadlineEndsAStalledBody) {
    ScriptedServer server;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    Reply reply = Reply::Raw(head + std::string(100, 'x'));
    reply.chunkSize = head.size() + 10;
    reply.chunkDelay = 5s;
    server.Enqueue(reply);
    InternetSession session({"", ProxyMode::Direct, ""});
    RequestOptions options;
    options.deadline = std::chrono::steady_clock::now() + 700ms;
    HttpRequest request(session, server.Url("/"), options);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(request.Send()) << request.ErrorText();
    EXPECT_FALSE(ReadAll(request).has_value());
    EXPECT_EQ(request.Error(), RequestError::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    server.Stop();
}

TEST(HttpRequest, FailureNamesTheAddressWithoutItsPassword) {
    const auto port = std::to_string(test::FreeLoopbackPort());
    InternetSession session({"", ProxyMode::Direct, ""});
    HttpRequest request(session, "http://user:secret@127.0.0.1:" + port + "/x.html", {});
    EXPECT_FALSE(request.Send());
    EXPECT_EQ(request.Error(), RequestError::Failed);
    EXPECT_NE(request.ErrorText().find("127.0.0.1:" + port + "/x.html"), std::string::npos)
        << request.ErrorText();
    EXPECT_EQ(request.ErrorText().find("secret"), std::string::npos) << request.ErrorText();
}

TEST(HttpRequest, ProxyModes) {
    ProxyEnvironment environment;
    ScriptedServer origin;
    origin.SetHandler([](const test::Request&) { return Reply::Html("origin"); });
    ScriptedServer proxy;
    proxy.SetHandler([](const test::Request&) { return Reply::Html("proxy"); });
    const std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
    ::setenv("http_proxy", ("http://" + proxyText).c_str(), 1);

    struct Case {
        ProxyMode mode;
        const char* noProxy;
        const char* expected;
    };
    const Case cases[] = {
        {ProxyMode::Direct, nullptr, "origin"},             // environment ignored
        {ProxyMode::Preconfigured, nullptr, "proxy"},       // http_proxy used
        {ProxyMode::Preconfigured, "127.0.0.1", "origin"},  // no_proxy honoured
        {ProxyMode::UseProxy, "127.0.0.1", "proxy"},        // the given proxy, for every address
    };
    for (const Case& c : cases) {
        if (c.noProxy != nullptr) {
            ::setenv("no_proxy", c.noProxy, 1);
        } else {
            ::unsetenv("no_proxy");
        }
        InternetSession session({"", c.mode, c.mode == ProxyMode::UseProxy ? proxyText : ""});
        HttpRequest request(session, origin.Url("/page.html"), {});
        ASSERT_TRUE(request.Send()) << request.ErrorText();
        EXPECT_EQ(ReadAll(request), c.expected) << static_cast<int>(c.mode) << " " << c.noProxy;
    }
    ASSERT_EQ(proxy.RequestCount(), 2u);
    EXPECT_EQ(proxy.Requests().at(0).target, origin.Url("/page.html"));
}

TEST(HttpRequest, CookieJarIsSharedBetweenRequests) {
    ScriptedServer server;
    server.Enqueue(Reply::Http(200, {{"Set-Cookie", "session=abc; Path=/"}}, "one"));
    server.Enqueue(Reply::Html("two"));
    server.Enqueue(Reply::Html("three"));
    InternetSession session({"", ProxyMode::Direct, ""});
    CookieJar jar;
    RequestOptions withJar;
    withJar.cookies = &jar;
    for (const RequestOptions& options : {withJar, withJar, RequestOptions{}}) {
        HttpRequest request(session, server.Url("/"), options);
        ASSERT_TRUE(request.Send()) << request.ErrorText();
        ASSERT_TRUE(ReadAll(request).has_value());
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].HasHeader("Cookie"));
    EXPECT_EQ(requests[1].Header("Cookie"), "session=abc");
    EXPECT_FALSE(requests[2].HasHeader("Cookie"));
}

}  // namespace
}  // namespace korvel::platform
