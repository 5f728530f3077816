// Pictures behind a login: the bar answers a 401 that asks for Basic with
// the credentials of that server only (the address's own, or the search's
// for the server they were given for), once, and never shows them.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "platform/UrlParts.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using namespace std::chrono_literals;

// "joe:s3cret" in Base64.
constexpr const char* kGoodAuthorization = "Basic am9lOnMzY3JldA==";
constexpr const char* kBasicChallenge = "Basic realm=\"pictures\"";

enum class Given { None, Search, SearchForOtherPort, SearchForOtherHost, Address };

struct LoginCase {
    const char* name;
    friend void PrintTo(const LoginCase& value, std::ostream* out) { *out << value.name; }
    Given given;
    const char* password;   // the one given
    const char* challenge;  // WWW-Authenticate of the 401, or "" for none
    bool result;
    std::size_t withCredentials;  // requests that carried Authorization
};

class ServerLogin : public ::testing::TestWithParam<LoginCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-login");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    TDownBar bar_;
    std::string folder_;
};

TEST_P(ServerLogin, CredentialsGoToTheirServerOnlyAfterItAsks) {
    const LoginCase& c = GetParam();
    const std::string picture = Pattern(5000, 9);
    ScriptedServer server([&](const Request& request) {
        if (request.Header("Authorization") != kGoodAuthorization) {
            std::vector<std::pair<std::string, std::string>> headers;
            if (*c.challenge != '\0') {
                headers.push_back({"WWW-Authenticate", c.challenge});
            }
            return Reply::Http(401, headers, "login first");
        }
        if (request.method == "HEAD") {
            return HeadAnswer(static_cast<std::int64_t>(picture.size()));
        }
        return Reply::Http(200, {{"Content-Type", "image/jpeg"}}, picture);
    });
    const std::string port = std::to_string(server.Port());
    std::string address = server.Url("/pics/photo.jpg");
    platform::RequestContext context;
    context.proxy.mode = platform::ProxyMode::Direct;
    switch (c.given) {
        case Given::None:
            break;
        case Given::Address:
            address =
                "http://joe:" + std::string(c.password) + "@127.0.0.1:" + port + "/pics/photo.jpg";
            break;
        case Given::Search:
        case Given::SearchForOtherPort:
        case Given::SearchForOtherHost:
            context.userName = "joe";
            context.password = c.password;
            context.credentialsOrigin =
                c.given == Given::Search ? platform::UrlOrigin(server.BaseUrl())
                : c.given == Given::SearchForOtherPort
                    ? "http://127.0.0.1:" + std::to_string(FreeLoopbackPort())
                    : "http://localhost:" + port;
            break;
    }
    bar_.SetRequestContext(context);
    bar_.SetHttpServerFileName(address);
    bar_.SetLocalFileName(Local());
    EXPECT_EQ(bar_.HttpIsDownLoad(), c.result) << bar_.LastError();
    EXPECT_EQ(bar_.LastError().find(c.password), std::string::npos) << bar_.LastError();

    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // Nothing is sent before the server asks.
    EXPECT_FALSE(requests.front().HasHeader("Authorization"));
    std::size_t withCredentials = 0;
    for (const Request& request : requests) {
        withCredentials += request.HasHeader("Authorization") ? 1 : 0;
    }
    EXPECT_EQ(withCredentials, c.withCredentials);
    if (c.result) {
        EXPECT_TRUE(ReadFile(Local()) == picture);
        // The record beside the file keeps the address without them.
        const auto record = downloadbar::ReadProvenance(Local());
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->url.find(c.password), std::string::npos) << record->url;
    } else {
        EXPECT_NE(bar_.LastError().find("status 401"), std::string::npos) << bar_.LastError();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerLogin,
    ::testing::Values(
        // The 401 of the HEAD, then the HEAD and the GET with credentials.
        LoginCase{"SearchCredentialsForThisServer", Given::Search, "s3cret", kBasicChallenge, true,
                  2},
        LoginCase{"AddressCredentials", Given::Address, "s3cret", kBasicChallenge, true, 2},
        LoginCase{"ChallengeAmongOthers", Given::Search, "s3cret",
                  "Negotiate, Basic realm=\"pictures\"", true, 2},
        // Another server's credentials stay where they belong.
        LoginCase{"SearchCredentialsForAnotherPort", Given::SearchForOtherPort, "s3cret",
                  kBasicChallenge, false, 0},
        LoginCase{"SearchCredentialsForAnotherHostName", Given::SearchForOtherHost, "s3cret",
                  kBasicChallenge, false, 0},
        LoginCase{"NoCredentials", Given::None, "s3cret", kBasicChallenge, false, 0},
        // Refused credentials are not sent again and again: once for the
        // HEAD, once with the GET.
        LoginCase{"WrongPassword", Given::Search, "wr0ng", kBasicChallenge, false, 2},
        // Schemes the bar does not speak, or no challenge: nothing is sent.
        LoginCase{"DigestOnly", Given::Search, "s3cret", "Digest realm=\"p\", nonce=\"1\"", false,
                  0},
        LoginCase{"NoChallenge", Given::Search, "s3cret", "", false, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace korvel::test
