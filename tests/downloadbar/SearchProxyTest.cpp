// The bars of a search take the way the user set for every request: the
// context's proxy by its mode (UseProxy: the proxy given; Preconfigured:
// http_proxy and no_proxy as libcurl reads them; Direct: straight), through
// a real proxy (tinyproxy, which marks what it forwards with "Via").

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "downloadbar/EnvironmentProxy.h"
#include "downloadbar/TDownBar.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProxyEnvironment.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Tinyproxy.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using platform::ProxyMode;
using namespace std::chrono_literals;

constexpr const char* kProxyUser = "reader";
constexpr const char* kProxyPassword = "pr0xy-pass";

struct RouteCase {
    const char* name;
    friend void PrintTo(const RouteCase& value, std::ostream* out) { *out << value.name; }
    ProxyMode mode;
    bool httpProxyVariable;  // http_proxy names the proxy, its credentials in it
    const char* noProxy;     // no_proxy, or nullptr for none
    bool viaProxy;           // the file's server sees the request forwarded
};

class SearchProxy : public ::testing::TestWithParam<RouteCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-search-proxy");
        bar_.SetReadTimeout(5s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    TDownBar bar_;
    std::string folder_;
};

TEST_P(SearchProxy, TheBarGoesTheWayTheContextSays) {
    const RouteCase& c = GetParam();
    ProxyEnvironment environment;
    Tinyproxy proxy(kProxyUser, kProxyPassword);
    const std::string picture = Pattern(30000, 4);
    ScriptedServer server([&](const Request& request) {
        if (request.method == "HEAD") {
            return HeadAnswer(static_cast<std::int64_t>(picture.size()));
        }
        return Reply::Http(200, {{"Content-Type", "image/jpeg"}}, picture);
    });
    if (c.httpProxyVariable) {
        environment.Set("http_proxy", std::string("http://") + kProxyUser + ":" + kProxyPassword +
                                          "@127.0.0.1:" + std::to_string(proxy.Port()));
    }
    if (c.noProxy != nullptr) {
        environment.Set("no_proxy", c.noProxy);
    }
    // The context a search hands its bars: the bar's own switch stays off.
    platform::RequestContext context;
    context.proxy.mode = c.mode;
    if (c.mode == ProxyMode::UseProxy) {
        context.proxy.host = "127.0.0.1";
        context.proxy.port = proxy.Port();
        context.proxy.user = kProxyUser;
        context.proxy.password = kProxyPassword;
    }
    bar_.SetRequestContext(context);
    bar_.SetHttpServerFileName(server.Url("/pics/photo.jpg"));
    bar_.SetLocalFileName(Local());
    ASSERT_TRUE(bar_.HttpIsDownLoad()) << bar_.LastError() << proxy.Log();
    EXPECT_TRUE(ReadFile(Local()) == picture);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const Request& request : requests) {
        SCOPED_TRACE(request.raw);
        EXPECT_EQ(request.Header("Via").find("tinyproxy") != std::string::npos, c.viaProxy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SearchProxy,
    ::testing::Values(
        RouteCase{"UseProxy", ProxyMode::UseProxy, false, nullptr, true},
        RouteCase{"UseProxyWhateverTheEnvironment", ProxyMode::UseProxy, false, "127.0.0.1", true},
        RouteCase{"EnvironmentProxy", ProxyMode::Preconfigured, true, nullptr, true},
        RouteCase{"EnvironmentNoProxyNamesTheHost", ProxyMode::Preconfigured, true,
                  "localhost,127.0.0.1", false},
        RouteCase{"EnvironmentNoProxyNamesAnother", ProxyMode::Preconfigured, true, "example.com",
                  true},
        RouteCase{"EnvironmentWithoutProxy", ProxyMode::Preconfigured, false, nullptr, false},
        RouteCase{"DirectIgnoresTheEnvironment", ProxyMode::Direct, true, nullptr, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A proxy variable the bar cannot speak to ends the download with a reason
// that names it, without its password; nothing goes straight instead.
TEST(SearchProxyVariable, OfAnotherKindFailsWithoutGoingStraight) {
    ProxyEnvironment environment;
    ScriptedServer server;
    const std::string folder = MakeTempDir("korvel-search-proxy");
    environment.Set("http_proxy", "socks5://reader:pr0xy-pass@127.0.0.1:1080");
    platform::RequestContext context;
    context.proxy.mode = ProxyMode::Preconfigured;
    TDownBar bar;
    bar.SetRequestContext(context);
    bar.SetHttpServerFileName(server.Url("/pics/photo.jpg"));
    bar.SetLocalFileName(folder + "/photo.jpg");
    EXPECT_FALSE(bar.HttpIsDownLoad());
    EXPECT_NE(bar.LastError().find("socks5://127.0.0.1:1080"), std::string::npos)
        << bar.LastError();
    EXPECT_NE(bar.LastError().find("http_proxy"), std::string::npos) << bar.LastError();
    EXPECT_EQ(bar.LastError().find("pr0xy-pass"), std::string::npos) << bar.LastError();
    EXPECT_EQ(server.RequestCount(), 0u);
    RemoveTree(folder);
}

// The variables as libcurl reads them: lower-case http_proxy only for
// http, either case for https, all_proxy after them; no_proxy entries by
// host and domain; a port of 1080 when none is written.
TEST(EnvironmentProxyChoice, FollowsLibcurlsRules) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> variables;
        const char* address;
        const char* host;  // the proxy chosen, or nullptr for none
        int port;
    };
    const std::vector<Case> cases = {
        {{{"http_proxy", "http://p.lan:3128"}}, "http://e.com/a.jpg", "p.lan", 3128},
        {{{"HTTP_PROXY", "http://p.lan:3128"}}, "http://e.com/a.jpg", nullptr, 0},
        {{{"http_proxy", "p.lan"}}, "http://e.com/a.jpg", "p.lan", 1080},
        {{{"HTTPS_PROXY", "p.lan:8443"}}, "https://e.com/a.jpg", "p.lan", 8443},
        {{{"http_proxy", "p.lan:1"}}, "https://e.com/a.jpg", nullptr, 0},
        {{{"ALL_PROXY", "p.lan:9"}}, "https://e.com/a.jpg", "p.lan", 9},
        {{{"http_proxy", "p.lan:1"}, {"all_proxy", "q.lan:2"}}, "http://e.com/a.jpg", "p.lan", 1},
        {{{"http_proxy", "p.lan:1"}, {"no_proxy", "*"}}, "http://e.com/a.jpg", nullptr, 0},
        {{{"http_proxy", "p.lan:1"}, {"NO_PROXY", ".e.com"}}, "http://x.e.com/a.jpg", nullptr, 0},
        {{{"http_proxy", "p.lan:1"}, {"no_proxy", "e.com"}}, "http://x.e.com/a.jpg", nullptr, 0},
        {{{"http_proxy", "p.lan:1"}, {"no_proxy", "e.com"}}, "http://xe.com/a.jpg", "p.lan", 1},
        {{{"http_proxy", "http://[::1]:3128/"}}, "http://e.com/a.jpg", "::1", 3128},
    };
    for (const Case& c : cases) {
        ProxyEnvironment environment;
        std::string trace = c.address;
        for (const auto& [name, value] : c.variables) {
            environment.Set(name, value);
            trace += std::string(" ") + name + "=" + value;
        }
        SCOPED_TRACE(trace);
        std::string error;
        const auto target = downloadbar::ParseHttpAddress(c.address, 80, error);
        ASSERT_TRUE(target) << error;
        const auto chosen = downloadbar::ProxyFromEnvironment(*target);
        EXPECT_EQ(chosen.error, "");
        ASSERT_EQ(chosen.proxy.has_value(), c.host != nullptr);
        if (c.host != nullptr) {
            EXPECT_EQ(chosen.proxy->host, c.host);
            EXPECT_EQ(chosen.proxy->port, c.port);
        }
    }
}

}  // namespace
}  // namespace korvel::test
