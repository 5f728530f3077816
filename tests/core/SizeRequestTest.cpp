#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/search/SizeRequest.h"
#include "tests/support/ScriptedServer.h"

using namespace std::chrono_literals;
using korvel::core::SizeRequest;
using korvel::test::Reply;
using korvel::test::ScriptedServer;

namespace {

Reply Flagged(bool Reply::*flag) {
    Reply reply;
    reply.*flag = true;
    return reply;
}

Reply Head(int status, std::vector<std::pair<std::string, std::string>> headers) {
    return Reply::Http(status, std::move(headers), "", false);
}

}  // namespace

TEST(SizeRequestTest, SizeTextFollowsTheAnswer) {
    struct Case {
        const char* name;
        Reply reply;
        const char* size;
        bool failed;
    };
    const Case cases[] = {
        {"length", Head(200, {{"Content-Length", "5000"}}), "5000", false},
        {"no length", Head(200, {}), "-1", false},
        {"zero length", Head(200, {{"Content-Length", "0"}}), "0", false},
        {"beyond 32 bits", Head(200, {{"Content-Length", "5000000000"}}), "5000000000", false},
        {"not found", Head(404, {{"Content-Length", "120"}}), "0", true},
        {"server error", Head(500, {}), "0", true},
        {"redirect not followed", Head(302, {{"Location", "/b.jpg"}, {"Content-Length", "9"}}), "0",
         true},
        {"connection reset", Flagged(&Reply::reset), "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.Enqueue(c.reply);
        SizeRequest request;
        EXPECT_EQ(request.SizeText(server.Url("/a.jpg")), c.size);
        EXPECT_EQ(request.LastError().find("/a.jpg") != std::string::npos, c.failed)
            << request.LastError();
    }
}

TEST(SizeRequestTest, SendsOneHeadWithTheClientHeaders) {
    ScriptedServer server;
    server.Enqueue(Head(200, {{"Content-Length", "7"}}));
    SizeRequest request;
    ASSERT_EQ(request.SizeText(server.Url("/p/a.jpg?x=1")), "7");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].target, "/p/a.jpg?x=1");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html, */*");
}

TEST(SizeRequestTest, KeepsCookiesAndIgnoresProxySettings) {
    // A proxy in the environment that does not exist: used, it would fail.
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ScriptedServer server;
    server.Enqueue(Head(200, {{"Set-Cookie", "session=abc; Path=/"}, {"Content-Length", "1"}}));
    server.Enqueue(Head(200, {{"Content-Length", "2"}}));
    SizeRequest request;
    EXPECT_EQ(request.SizeText(server.Url("/a.jpg")), "1");
    EXPECT_EQ(request.SizeText(server.Url("/b.jpg")), "2");
    ::unsetenv("http_proxy");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Cookie"));
    EXPECT_EQ(requests[1].Header("Cookie"), "session=abc");
}

TEST(SizeRequestTest, AStalledServerEndsInTheTimeOut) {
    ScriptedServer server;
    server.Enqueue(Flagged(&Reply::hold));
    SizeRequest request(300ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request.SizeText(server.Url("/a.jpg")), "0");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    server.Stop();
}

TEST(SizeRequestTest, OnlyHttpAndHttpsAreAsked) {
    SizeRequest request;
    EXPECT_EQ(request.SizeText("ftp://127.0.0.1:9/a.jpg"), "0");
    EXPECT_EQ(request.SizeText("file:///etc/hostname"), "0");
}
