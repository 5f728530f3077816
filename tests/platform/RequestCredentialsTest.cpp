// Where a request's secrets may go: never in a Referer, server credentials
// to their own server only, and in answer to its challenge when asked so.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/HttpRequest.h"
#include "platform/InternetSession.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::platform {
namespace {

using test::Reply;
using test::ScriptedServer;

TEST(RequestCredentials, RefererNeverCarriesCredentialsOrAFragment) {
    struct Case {
        std::string referrer;
        std::string sent;  // "" when no Referer may go
    };
    const std::vector<Case> cases = {
        {"http://bob:PASS@site.example/page.html", "http://site.example/page.html"},
        {"http://bob@site.example:8080/p?q=1#part", "http://site.example:8080/p?q=1"},
        {"https://a:b@c@site.example/x", "https://site.example/x"},
        {"http://u:pa#ss@site.example/", "http://site.example/"},
        {"http://bob:PASS@site.example", "http://site.example"},
        {"http://site.example/a@b/c?d@e", "http://site.example/a@b/c?d@e"},
        {"http://site.example/page#top", "http://site.example/page"},
        {"#only-a-fragment", ""},
    };
    ScriptedServer server([](const test::Request&) { return Reply::Html("ok"); });
    InternetSession session({"", ProxyMode::Direct, ""});
    for (const Case& c : cases) {
        RequestOptions options;
        options.referrer = c.referrer;
        HttpRequest request(session, server.Url("/x.html"), options);
        ASSERT_TRUE(request.Send()) << request.ErrorText();
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].Header("Referer"), cases[i].sent) << cases[i].referrer;
        EXPECT_EQ(requests[i].HasHeader("Referer"), !cases[i].sent.empty()) << cases[i].referrer;
    }
}

// A server that wants Basic credentials "user" / "secret" (base64 "user:secret").
Reply BasicLogin(const test::Request& request) {
    if (request.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") {
        return Reply::Html("inside");
    }
    return Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"pictures\""}}, "who?");
}

// The credentials of the URL and of SetCredentials, sent at once or only
// in answer to the 401; the URL goes out without them either way.
TEST(RequestCredentials, CredentialsGoAtOnceOrInAnswerToTheChallenge) {
    struct Case {
        const char* name;
        CredentialUse use;
        bool inUrl;
        std::vector<bool> authorized;  // Authorization on each request the server saw
    };
    const Case cases[] = {
        {"url, at once", CredentialUse::BasicAtOnce, true, {true}},
        {"set, at once", CredentialUse::BasicAtOnce, false, {true}},
        {"url, on challenge", CredentialUse::AnswerChallenge, true, {false, true}},
        {"set, on challenge", CredentialUse::AnswerChallenge, false, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(BasicLogin);
        InternetSession session({"", ProxyMode::Direct, ""});
        RequestOptions options;
        options.method = "HEAD";
        options.credentialUse = c.use;
        const std::string base = server.BaseUrl();
        const std::string url =
            c.inUrl ? "http://user:secret@" + base.substr(std::string("http://").size()) + "/a.jpg"
                    : base + "/a.jpg";
        HttpRequest request(session, url, options);
        if (!c.inUrl) {
            request.SetCredentials("user", "secret");
        }
        EXPECT_TRUE(request.HasCredentials());
        ASSERT_TRUE(request.Send()) << request.ErrorText();
        EXPECT_EQ(request.StatusCode(), 200);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.authorized.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].HasHeader("Authorization"), c.authorized[i]) << i;
            EXPECT_EQ(requests[i].target, "/a.jpg");
        }
    }
}

// The head handed to the caller is the answer to the credentials, not the
// challenge; with wrong ones it is the second 401 and its body.
TEST(RequestCredentials, AnAnsweredChallengeLeavesTheFinalAnswer) {
    ScriptedServer server(BasicLogin);
    InternetSession session({"", ProxyMode::Direct, ""});
    for (const auto& [password, status, body] :
         {std::tuple{"secret", 200, "inside"}, std::tuple{"wrong", 401, "who?"}}) {
        RequestOptions options;
        options.credentialUse = CredentialUse::AnswerChallenge;
        HttpRequest request(session, server.Url("/page.html"), options);
        request.SetCredentials("user", password);
        ASSERT_TRUE(request.Send()) << request.ErrorText();
        EXPECT_EQ(request.StatusCode(), status) << password;
        std::string read(64, '\0');
        std::size_t count = 0;
        ASSERT_TRUE(request.Read(read.data(), read.size(), count));
        EXPECT_EQ(read.substr(0, count), body);
    }
    EXPECT_EQ(server.RequestCount(), 4u);
}

TEST(RequestCredentials, DigestChallengeIsAnsweredWithoutThePassword) {
    ScriptedServer server([](const test::Request& request) {
        const std::string authorization = request.Header("Authorization");
        if (authorization.rfind("Digest ", 0) == 0 &&
            authorization.find("username=\"user\"") != std::string::npos &&
            authorization.find("nonce=\"n0nce\"") != std::string::npos) {
            return Reply::Html("inside");
        }
        return Reply::Http(401, {{"WWW-Authenticate", "Digest realm=\"r\", nonce=\"n0nce\""}}, "");
    });
    InternetSession session({"", ProxyMode::Direct, ""});
    RequestOptions options;
    options.method = "HEAD";
    options.credentialUse = CredentialUse::AnswerChallenge;
    HttpRequest request(session, server.Url("/a.jpg"), options);
    request.SetCredentials("user", "secret");
    ASSERT_TRUE(request.Send()) << request.ErrorText();
    EXPECT_EQ(request.StatusCode(), 200);
    for (const auto& sent : server.Requests()) {
        EXPECT_EQ(sent.raw.find("secret"), std::string::npos) << sent.raw;
    }
}

// A redirect to another server (another port is another server) takes no
// credentials with it, however they were given.
TEST(RequestCredentials, ARedirectToAnotherServerTakesNoCredentials) {
    ScriptedServer other([](const test::Request&) { return Reply::Html("elsewhere"); });
    ScriptedServer first([&](const test::Request&) {
        return Reply::Http(302, {{"Location", other.Url("/b.html")}}, "");
    });
    InternetSession session({"", ProxyMode::Direct, ""});
    for (const CredentialUse use : {CredentialUse::BasicAtOnce, CredentialUse::AnswerChallenge}) {
        RequestOptions options;
        options.credentialUse = use;
        HttpRequest request(session, first.Url("/a.html"), options);
        request.SetCredentials("user", "secret");
        ASSERT_TRUE(request.Send()) << request.ErrorText();
        EXPECT_EQ(request.StatusCode(), 200);
    }
    ASSERT_EQ(other.RequestCount(), 2u);
    for (const auto& sent : other.Requests()) {
        EXPECT_FALSE(sent.HasHeader("Authorization")) << sent.raw;
    }
}

}  // namespace
}  // namespace korvel::platform
