#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/search/SizeRequest.h"
#include "platform/UrlParts.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Tinyproxy.h"

using namespace std::chrono_literals;
using korvel::core::SizeRequest;
using korvel::core::SizeRequestSettings;
using korvel::platform::ProxyMode;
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

// http_proxy for one test, put back as it was after it.
class HttpProxyVariable {
public:
    explicit HttpProxyVariable(const std::string& value) {
        if (const char* old = std::getenv("http_proxy")) {
            saved_ = old;
        }
        ::setenv("http_proxy", value.c_str(), 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
    }
    ~HttpProxyVariable() {
        if (saved_) {
            ::setenv("http_proxy", saved_->c_str(), 1);
        } else {
            ::unsetenv("http_proxy");
        }
    }
    HttpProxyVariable(const HttpProxyVariable&) = delete;
    HttpProxyVariable& operator=(const HttpProxyVariable&) = delete;

private:
    std::optional<std::string> saved_;
};

SizeRequestSettings Through(ProxyMode mode, const std::string& host = "", int port = 0) {
    SizeRequestSettings settings;
    settings.context.proxy.mode = mode;
    settings.context.proxy.host = host;
    settings.context.proxy.port = port;
    return settings;
}

// "http://user:password@127.0.0.1:port/path" for a server's address.
std::string WithCredentials(const std::string& url, const std::string& userInfo) {
    const std::size_t host = url.find("://") + 3;
    return url.substr(0, host) + userInfo + "@" + url.substr(host);
}

// A server that wants the Basic credentials it is given, and tells a size.
ScriptedServer::Handler Login(const std::string& expected) {
    return [expected](const korvel::test::Request& request) {
        if (request.Header("Authorization") == expected) {
            return Head(200, {{"Content-Length", "5"}});
        }
        return Head(401, {{"WWW-Authenticate", "Basic realm=\"pictures\""}});
    };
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

TEST(SizeRequestTest, KeepsCookiesBetweenQuestions) {
    ScriptedServer server;
    server.Enqueue(Head(200, {{"Set-Cookie", "session=abc; Path=/"}, {"Content-Length", "1"}}));
    server.Enqueue(Head(200, {{"Content-Length", "2"}}));
    SizeRequest request;
    EXPECT_EQ(request.SizeText(server.Url("/a.jpg")), "1");
    EXPECT_EQ(request.SizeText(server.Url("/b.jpg")), "2");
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

// The size questions take the route the user set for the search, like its
// page fetches; until a search sets one they go straight.
TEST(SizeRequestTest, GoesThroughTheSearchProxy) {
    ScriptedServer site([](const korvel::test::Request&) {
        return Head(200, {{"Content-Length", "1"}});
    });
    ScriptedServer proxy([](const korvel::test::Request&) {
        return Head(200, {{"Content-Length", "2"}});
    });
    HttpProxyVariable variable(proxy.BaseUrl());
    struct Case {
        const char* name;
        std::optional<SizeRequestSettings> settings;  // none: never set
        const char* size;
    };
    const Case cases[] = {
        {"not set yet", std::nullopt, "1"},
        {"direct, the environment ignored", Through(ProxyMode::Direct), "1"},
        {"the environment's proxy", Through(ProxyMode::Preconfigured), "2"},
        {"the given proxy", Through(ProxyMode::UseProxy, "127.0.0.1", proxy.Port()), "2"},
    };
    std::size_t proxied = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizeRequest request;
        if (c.settings) {
            request.SetRequestSettings(*c.settings);
        }
        EXPECT_EQ(request.SizeText(site.Url("/a.jpg")), c.size) << request.LastError();
        if (std::string(c.size) == "2") {
            ++proxied;
            ASSERT_EQ(proxy.RequestCount(), proxied);
            EXPECT_EQ(proxy.Requests().back().target, site.Url("/a.jpg"));
        }
    }
}

// A real proxy that wants credentials: its 407 is answered with the
// search's proxy user and password.
TEST(SizeRequestTest, AnswersTheProxyChallengeWithTheProxyCredentials) {
    korvel::test::Tinyproxy proxy("puser", "psecret");
    ScriptedServer site([](const korvel::test::Request&) {
        return Head(200, {{"Content-Length", "1234"}});
    });
    SizeRequestSettings settings = Through(ProxyMode::UseProxy, "127.0.0.1", proxy.Port());
    SizeRequest request;
    request.SetRequestSettings(settings);
    EXPECT_EQ(request.SizeText(site.Url("/a.jpg")), "0") << "no proxy credentials";
    EXPECT_NE(request.LastError().find("407"), std::string::npos) << request.LastError();
    settings.context.proxy.user = "puser";
    settings.context.proxy.password = "psecret";
    request.SetRequestSettings(settings);
    EXPECT_EQ(request.SizeText(site.Url("/a.jpg")), "1234") << request.LastError() << proxy.Log();
    ASSERT_EQ(site.RequestCount(), 1u);
    EXPECT_FALSE(site.Requests()[0].HasHeader("Proxy-Authorization"));
}

// The search's credentials go to the start address's server alone, and a
// link's own to its server; each only in answer to that server's 401.
TEST(SizeRequestTest, CredentialsGoToTheirOwnServerOnly) {
    ScriptedServer start(Login("Basic Ym9iOnNlY3JldA=="));  // bob:secret
    ScriptedServer other(Login("Basic bGluazpvd24="));      // link:own
    SizeRequestSettings settings = Through(ProxyMode::Direct);
    settings.context.userName = "bob";
    settings.context.password = "secret";
    settings.context.credentialsOrigin = korvel::platform::UrlOrigin(start.Url("/"));
    SizeRequest request;
    request.SetRequestSettings(settings);

    struct Case {
        std::string url;
        const char* size;
    };
    const Case cases[] = {
        {start.Url("/a.jpg"), "5"},
        {other.Url("/b.jpg"), "0"},  // the search's credentials are not the other's
        {WithCredentials(other.Url("/c.jpg"), "link:own"), "5"},
        {WithCredentials(start.Url("/d.jpg"), "link:own"), "0"},  // the link's own win
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request.SizeText(c.url), c.size) << c.url << " " << request.LastError();
    }
    const auto toStart = start.Requests();
    const auto toOther = other.Requests();
    // a: challenged, answered; d: challenged, answered with the link's own.
    ASSERT_EQ(toStart.size(), 4u);
    EXPECT_FALSE(toStart[0].HasHeader("Authorization"));
    EXPECT_EQ(toStart[1].Header("Authorization"), "Basic Ym9iOnNlY3JldA==");
    EXPECT_EQ(toStart[3].Header("Authorization"), "Basic bGluazpvd24=");
    // b: challenged, nothing to answer with; c: challenged, answered.
    ASSERT_EQ(toOther.size(), 3u);
    EXPECT_FALSE(toOther[0].HasHeader("Authorization"));
    EXPECT_FALSE(toOther[1].HasHeader("Authorization"));
    EXPECT_EQ(toOther[2].Header("Authorization"), "Basic bGluazpvd24=");
    for (const auto& sent : toOther) {
        EXPECT_EQ(sent.raw.find("Ym9iOnNlY3JldA"), std::string::npos) << sent.raw;
    }
}

// A redirect is not followed, so the credentials cannot go with it.
TEST(SizeRequestTest, ARedirectTakesNoCredentialsElsewhere) {
    ScriptedServer other([](const korvel::test::Request&) {
        return Head(200, {{"Content-Length", "1"}});
    });
    ScriptedServer start([&](const korvel::test::Request& request) {
        if (!request.HasHeader("Authorization")) {
            return Head(401, {{"WWW-Authenticate", "Basic realm=\"pictures\""}});
        }
        return Head(302, {{"Location", other.Url("/a.jpg")}});
    });
    SizeRequestSettings settings = Through(ProxyMode::Direct);
    settings.context.userName = "bob";
    settings.context.password = "secret";
    settings.context.credentialsOrigin = korvel::platform::UrlOrigin(start.Url("/"));
    SizeRequest request;
    request.SetRequestSettings(settings);
    EXPECT_EQ(request.SizeText(start.Url("/a.jpg")), "0");
    EXPECT_EQ(start.RequestCount(), 2u);
    EXPECT_EQ(other.RequestCount(), 0u);
}
