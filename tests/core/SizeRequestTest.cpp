#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "core/search/SizeRequest.h"
#include "platform/UrlParts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Nginx.h"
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
        {"redirect that names no place", Head(302, {{"Content-Length", "9"}}), "0", true},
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

// Each answer the size request can meet: the picture is missing (the row
// fails with the answer as its reason) or not (a stop, an address the bar
// fetches by FTP, a server that takes no HEAD).
TEST(SizeRequestTest, TellsAMissingPictureFromAQuestionThatCouldNotBeAsked) {
    struct Case {
        const char* name;
        int status;  // 0: the connection is reset
        bool failed;
        const char* reason;
    };
    const Case cases[] = {
        {"not found", 404, true, "HTTP status 404 Not Found"},
        {"gone", 410, true, "HTTP status 410"},
        {"server error", 500, true, "HTTP status 500 Internal Server Error"},
        {"forbidden", 403, true, "HTTP status 403 Forbidden"},
        {"no answer", 0, true, "/a.jpg"},
        {"no HEAD here", 405, false, "HTTP status 405"},
        {"HEAD not built", 501, false, "HTTP status 501"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.Enqueue(c.status == 0 ? Flagged(&Reply::reset) : Head(c.status, {}));
        SizeRequest request;
        const auto answer = request.Ask(server.Url("/a.jpg"));
        EXPECT_EQ(answer.sizeText, "0");
        EXPECT_EQ(answer.failed, c.failed);
        EXPECT_NE(answer.error.find(c.reason), std::string::npos) << answer.error;
        EXPECT_FALSE(answer.remote);
    }
    // A reason phrase that is not plain text is left out.
    ScriptedServer odd;
    odd.Enqueue(Reply::Raw("HTTP/1.1 404 Not\x1b[2JFound\r\nContent-Length: 0\r\n\r\n"));
    SizeRequest request;
    const auto oddAnswer = request.Ask(odd.Url("/a.jpg"));
    EXPECT_TRUE(oddAnswer.failed);
    EXPECT_EQ(oddAnswer.error, odd.Url("/a.jpg") + ": HTTP status 404");
    const auto ftp = request.Ask("ftp://127.0.0.1:9/a.jpg");
    EXPECT_EQ(ftp.sizeText, "0");
    EXPECT_FALSE(ftp.failed) << "the download bar fetches ftp";
    std::atomic<bool> stop{true};
    ScriptedServer server;
    const auto stopped = request.Ask(server.Url("/a.jpg"), [&] { return stop.load(); });
    EXPECT_FALSE(stopped.failed) << stopped.error;
}

// Redirects are followed as browsers do: the answer is the end's length,
// type and validators, and what went wrong names the way.
TEST(SizeRequestTest, FollowsRedirectsToThePicture) {
    ScriptedServer other([](const korvel::test::Request&) {
        return Head(200, {{"Content-Length", "4321"}, {"Content-Type", "image/jpeg"}});
    });
    // /hops/N/x redirects N more times; /loop/a and /loop/b send to each other.
    ScriptedServer site([&other](const korvel::test::Request& request) {
        const std::string& target = request.target;
        if (target.rfind("/hops/", 0) == 0) {
            const int left = std::stoi(target.substr(6));
            if (left == 0) {
                return Head(200, {{"Content-Length", "77"}});
            }
            return Head(302, {{"Location", "/hops/" + std::to_string(left - 1) + "/x.jpg"}});
        }
        if (target == "/loop/a.jpg") {
            return Head(302, {{"Location", "b.jpg"}});
        }
        if (target == "/loop/b.jpg") {
            return Head(301, {{"Location", "a.jpg"}});
        }
        if (target == "/self.jpg") {
            return Head(307, {{"Location", "/self.jpg"}});
        }
        if (target == "/dir/rel.jpg") {
            return Head(303, {{"Location", "../pics/final.jpg?v=2"}});
        }
        if (target == "/pics/final.jpg?v=2") {
            return Head(200, {{"Content-Length", "55"},
                              {"Content-Type", "image/png"},
                              {"ETag", "\"v2\""},
                              {"Last-Modified", "Sat, 12 Dec 2026 10:00:00 GMT"}});
        }
        if (target == "/elsewhere.jpg") {
            return Head(308, {{"Location", other.Url("/there.jpg")}});
        }
        if (target == "/moved-gone.jpg") {
            return Head(302, {{"Location", "nowhere.jpg"}});
        }
        if (target == "/to-ftp.jpg") {
            return Head(302, {{"Location", "ftp://127.0.0.1/a.jpg"}});
        }
        return Head(404, {});
    });
    struct Case {
        const char* name;
        std::string url;
        const char* size;
        std::string finalUrl;  // "" for a failure
        std::string reason;    // in the failure
        std::size_t siteRequests;
    };
    const Case cases[] = {
        {"relative, up a folder", site.Url("/dir/rel.jpg"), "55", site.Url("/pics/final.jpg?v=2"),
         "", 2},
        {"absolute, to another host", site.Url("/elsewhere.jpg"), "4321", other.Url("/there.jpg"),
         "", 1},
        {"ten hops", site.Url("/hops/10/x.jpg"), "77", site.Url("/hops/0/x.jpg"), "", 11},
        {"eleven hops", site.Url("/hops/11/x.jpg"), "0", "",
         "redirected more than 10 times (the last to " + site.Url("/hops/0/x.jpg") + ")", 11},
        {"a loop", site.Url("/loop/a.jpg"), "0", "",
         "loop (back to " + site.Url("/loop/a.jpg") + ")", 4},
        {"back to itself", site.Url("/self.jpg"), "0", "", "loop", 2},
        {"to ftp", site.Url("/to-ftp.jpg"), "0", "", "no http or https address", 1},
        {"to a missing picture", site.Url("/moved-gone.jpg"), "0", "",
         ", redirected to " + site.Url("/nowhere.jpg") + ": HTTP status 404 Not Found", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = site.RequestCount();
        SizeRequest request;
        const auto answer = request.Ask(c.url);
        EXPECT_EQ(answer.sizeText, c.size) << answer.error;
        EXPECT_EQ(site.RequestCount() - before, c.siteRequests);
        if (c.finalUrl.empty()) {
            EXPECT_TRUE(answer.failed);
            EXPECT_FALSE(answer.remote);
            EXPECT_NE(answer.error.find(c.reason), std::string::npos) << answer.error;
            // The address asked first is named in the reason.
            EXPECT_EQ(answer.error.rfind(c.url, 0), 0u) << answer.error;
            continue;
        }
        EXPECT_FALSE(answer.failed);
        ASSERT_TRUE(answer.remote);
        EXPECT_EQ(answer.remote->url, c.finalUrl);
        EXPECT_EQ(answer.remote->totalLength, std::stoll(c.size));
    }
    for (const auto& sent : site.Requests()) {
        EXPECT_EQ(sent.method, "HEAD") << "a 303 asks HEAD again";
    }
    SizeRequest request;
    const auto answer = request.Ask(site.Url("/dir/rel.jpg"));
    ASSERT_TRUE(answer.remote);
    EXPECT_EQ(answer.contentType, "image/png");
    EXPECT_EQ(answer.remote->etag, "\"v2\"");
    EXPECT_EQ(answer.remote->lastModified, "Sat, 12 Dec 2026 10:00:00 GMT");
}

// http to https, the certificate checked as for any https address.
TEST(SizeRequestTest, FollowsARedirectFromHttpToHttps) {
    const std::string root = korvel::test::MakeTempDir("korvel-size-tls");
    korvel::test::WriteFile(root + "/picture.jpg", "hello");
    korvel::test::Nginx secure(root, true);
    ScriptedServer plain([&secure](const korvel::test::Request&) {
        return Head(301, {{"Location", secure.Url("/picture.jpg")}});
    });
    SizeRequestSettings settings = Through(ProxyMode::Direct);
    settings.context.caFile = secure.CertificateFile();
    SizeRequest request;
    request.SetRequestSettings(settings);
    const auto answer = request.Ask(plain.Url("/picture.jpg"));
    EXPECT_EQ(answer.sizeText, "5") << answer.error;
    ASSERT_TRUE(answer.remote);
    EXPECT_EQ(answer.remote->url, secure.Url("/picture.jpg"));
    EXPECT_FALSE(answer.remote->etag.empty());
    EXPECT_FALSE(answer.remote->lastModified.empty());
    korvel::test::RemoveTree(root);
}

// Credentials go to their own server on every hop and to no other: the
// search's to the start address's server, a link's own to the link's
// server, and the search's Authorization and Cookie lines to the first.
TEST(SizeRequestTest, RedirectsTakeNoCredentialsElsewhere) {
    ScriptedServer other([](const korvel::test::Request&) {
        return Head(401, {{"WWW-Authenticate", "Basic realm=\"pictures\""}});
    });
    ScriptedServer start([&other](const korvel::test::Request& request) {
        if (!request.HasHeader("Authorization")) {
            return Head(401, {{"WWW-Authenticate", "Basic realm=\"pictures\""}});
        }
        if (request.target == "/away.jpg") {
            return Head(302, {{"Location", other.Url("/a.jpg")}});
        }
        if (request.target == "/near.jpg") {
            return Head(302, {{"Location", "/final.jpg"}});
        }
        return Head(200, {{"Content-Length", "3"}});
    });
    ScriptedServer third([&start](const korvel::test::Request&) {
        return Head(302, {{"Location", start.Url("/home.jpg")}});
    });
    SizeRequestSettings settings = Through(ProxyMode::Direct);
    settings.context.userName = "bob";
    settings.context.password = "secret";
    settings.context.credentialsOrigin = korvel::platform::UrlOrigin(start.Url("/"));
    settings.context.headers = {"Cookie: k=v", "X-Test: 1"};
    SizeRequest request;
    request.SetRequestSettings(settings);

    auto answer = request.Ask(start.Url("/away.jpg"));
    EXPECT_EQ(answer.sizeText, "0");
    EXPECT_TRUE(answer.failed);
    EXPECT_NE(answer.error.find("401"), std::string::npos) << answer.error;
    // Redirected back to the start server from elsewhere: its credentials
    // are its own again.
    answer = request.Ask(third.Url("/to-start.jpg"));
    EXPECT_EQ(answer.sizeText, "3") << answer.error;
    // A link's own user information stays on a hop to its own server.
    settings.context.credentialsOrigin.clear();
    request.SetRequestSettings(settings);
    answer = request.Ask(WithCredentials(start.Url("/near.jpg"), "bob:secret"));
    EXPECT_EQ(answer.sizeText, "3") << answer.error;

    // An Authorization line of the search's own goes to the first server alone.
    settings.context.headers = {"Authorization: Bearer token"};
    request.SetRequestSettings(settings);
    EXPECT_TRUE(request.Ask(start.Url("/away.jpg")).failed);

    ASSERT_EQ(other.RequestCount(), 2u);
    for (const auto& sent : other.Requests()) {
        EXPECT_FALSE(sent.HasHeader("Authorization")) << sent.raw;
        EXPECT_FALSE(sent.HasHeader("Cookie")) << sent.raw;
    }
    EXPECT_EQ(other.Requests()[0].Header("X-Test"), "1");
    EXPECT_EQ(start.Requests().back().Header("Authorization"), "Bearer token");
    for (const auto& toThird : third.Requests()) {
        EXPECT_EQ(toThird.raw.find("Ym9iOnNlY3JldA"), std::string::npos) << toThird.raw;
    }
    std::size_t answered = 0;
    for (const auto& toStart : start.Requests()) {
        answered += toStart.Header("Authorization") == "Basic Ym9iOnNlY3JldA==" ? 1 : 0;
    }
    // away, home, near and final, each once challenged and once answered;
    // then away with the search's own line.
    EXPECT_EQ(start.RequestCount(), 9u);
    EXPECT_EQ(answered, 4u);
}

namespace {

// A PNG's first 24 bytes: signature and IHDR of 300 x 200.
const std::string kPngHead =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x2c\0\0\0\xc8", 24);

struct RangedCase {
    const char* name;
    Reply reply;
    std::string sizeText;
    bool failed;
    std::uint32_t width, height;
};

}  // namespace

// With readDimensions the question is a GET of the first 64 KiB, and its
// answer gives the whole file's length and the picture's dimensions.
TEST(SizeRequestTest, ReadsTheDimensionsFromARangedGet) {
    const std::string body = kPngHead + std::string(1000, 'p');
    const RangedCase cases[] = {
        {"PartialContent",
         Reply::Http(206, {{"Content-Range", "bytes 0-1023/987654"}}, body.substr(0, 1024)),
         "987654", false, 300, 200},
        {"TotalUnknown", Reply::Http(206, {{"Content-Range", "bytes 0-1023/*"}}, body), "-1", false,
         300, 200},
        {"WholeFileForAServerWithoutRanges", Reply::Http(200, {}, body),
         std::to_string(body.size()), false, 300, 200},
        {"NotAPicture", Reply::Http(200, {}, "<html>gone</html>"), "17", false, 0, 0},
        {"EmptyFile", Reply::Http(416, {{"Content-Range", "bytes */0"}}, ""), "0", false, 0, 0},
        {"Missing", Reply::Http(404, {}, "no"), "0", true, 0, 0},
    };
    for (const RangedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.Enqueue(c.reply);
        SizeRequest sizes(10s);
        SizeRequestSettings settings;
        settings.context.proxy.mode = ProxyMode::Direct;
        settings.readDimensions = true;
        sizes.SetRequestSettings(settings);
        const auto answer = sizes.Ask(server.Url("/p.png"));
        EXPECT_EQ(answer.sizeText, c.sizeText);
        EXPECT_EQ(answer.failed, c.failed) << answer.error;
        EXPECT_EQ(answer.width, c.width);
        EXPECT_EQ(answer.height, c.height);
        ASSERT_EQ(server.RequestCount(), 1U);
        EXPECT_EQ(server.Requests()[0].method, "GET");
        EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=0-65535");
    }
}

// A server that trickles the first bytes is stopped by AbortRunning, as a
// HEAD would be, not waited for until the time-out.
TEST(SizeRequestTest, AbortStopsTheReadingOfTheFirstBytes) {
    ScriptedServer server;
    Reply reply = Reply::Http(200, {}, "\xff\xd8\xff\xe1\xff\xff" + std::string(60000, 'e'));
    reply.chunkSize = 200;
    reply.chunkDelay = 500ms;
    server.Enqueue(reply);
    SizeRequest sizes(60s);
    SizeRequestSettings settings;
    settings.context.proxy.mode = ProxyMode::Direct;
    settings.readDimensions = true;
    sizes.SetRequestSettings(settings);
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        // Bounded: the question is registered before its request goes out.
        if (server.WaitForRequests(1, 20s)) {
            std::this_thread::sleep_for(200ms);  // into the body, though any moment will do
            sizes.AbortRunning();
        }
        done = true;
    });
    const auto begin = std::chrono::steady_clock::now();
    const auto answer = sizes.Ask(server.Url("/slow.jpg"));
    const auto took = std::chrono::steady_clock::now() - begin;
    stopper.join();
    EXPECT_TRUE(done);
    EXPECT_LT(took, 30s);
    EXPECT_FALSE(answer.failed);
    EXPECT_EQ(answer.width, 0U);
}
