// Passwords given in URLs and proxy passwords are sent where they belong and
// are never shown: not in log lines, messages, error reasons, status texts
// or the results file.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "core/rows/PictureRows.h"
#include "core/search/SearchFlow.h"
#include "core/search/SizeRequest.h"
#include "core/settings/MemorySettings.h"
#include "downloadbar/TDownBar.h"
#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

const std::string kPassword = "Pa55word";
const std::string kProxyPassword = "Pr0xyPass";

bool HoldsSecret(const std::string& text) {
    return text.find(kPassword) != std::string::npos ||
           text.find(kProxyPassword) != std::string::npos;
}

// A proxy that asks for credentials once and then serves a small site.
Reply ProxyAnswer(const Request& request) {
    if (!request.HasHeader("Proxy-Authorization")) {
        return Reply::Http(407, {{"Proxy-Authenticate", "Basic realm=\"proxy\""}}, "");
    }
    if (request.target == "http://site.example/index.html") {
        return Reply::Html("<a href=a.jpg>a</a><a href=gone/page.htm>gone</a>");
    }
    return Reply::Http(404, {{"Content-Type", "text/html"}}, "<p>gone</p>");
}

TEST(Secrets, ScanThroughAnAuthenticatingProxyShowsNoPassword) {
    ScriptedServer proxy(ProxyAnswer);
    const std::string folder = MakeTempDir("korvel-secrets");
    platform::Dispatcher dispatcher;
    std::vector<std::string> shown;  // everything the scan gives to be shown
    scanner::THttpScan scan(dispatcher, [&](const std::string& text) { shown.push_back(text); });
    scan.SetFileOfResults(folder + "/results.txt");
    scan.SetLogsEnabled(true);
    scan.SetRetries(1);
    scan.SetProxyType(scanner::TProxyType::PROXY_USEPROXY);
    scan.SetProxyAddress("127.0.0.1");
    scan.SetProxyPort(proxy.Port());
    scan.SetProxyUser("proxyuser");
    scan.SetProxyPassword(kProxyPassword);
    scan.OnLog = [&](scanner::TObject&, const std::string& line) { shown.push_back(line); };
    scan.OnError = [&](scanner::TObject&, const std::string& url, std::uint32_t,
                       const std::string& message) { shown.push_back(url + " " + message); };
    bool working = true;
    scan.OnWorking = [&](scanner::TObject&, bool value) { working = value; };

    ASSERT_TRUE(scan.StartWithUrl("http://user:" + kPassword + "@site.example/index.html"));
    ASSERT_TRUE(dispatcher.RunUntil([&] { return !working; }, 20s));

    // The secrets were in play: the proxy and the site got them.
    bool proxyAuthorized = false;
    bool siteAuthorized = false;
    for (const Request& request : proxy.Requests()) {
        proxyAuthorized = proxyAuthorized || request.HasHeader("Proxy-Authorization");
        siteAuthorized = siteAuthorized || request.HasHeader("Authorization");
    }
    EXPECT_TRUE(proxyAuthorized);
    EXPECT_TRUE(siteAuthorized);

    const std::string results = ReadFile(folder + "/results.txt");
    EXPECT_NE(results.find("site.example/a.jpg"), std::string::npos) << results;
    EXPECT_FALSE(HoldsSecret(results)) << results;
    ASSERT_FALSE(shown.empty());
    for (const std::string& text : shown) {
        EXPECT_FALSE(HoldsSecret(text)) << text;
    }
    RemoveTree(folder);
}

// The start address's password reached another server in the Referer of
// every request after a redirect there; the Referer goes without it (and
// the other server gets no Authorization either).
TEST(Secrets, NoRequestToAnotherServerCarriesTheStartPassword) {
    ScriptedServer other([](const Request& request) {
        if (request.target == "/index.html") {
            return Reply::Html("<a href=next.html>n</a><img src=a.jpg><a href=b.jpg>b</a>");
        }
        return Reply::Html("<a href=index.html>i</a>");
    });
    ScriptedServer start([&](const Request&) {
        return Reply::Http(302, {{"Location", other.Url("/index.html")}}, "");
    });
    platform::Dispatcher dispatcher;
    scanner::THttpScan scan(dispatcher, [](const std::string&) {});
    scan.SetFileOfResults("");
    scan.SetRetries(0);
    bool working = true;
    scan.OnWorking = [&](scanner::TObject&, bool value) { working = value; };
    const std::string startUrl =
        "http://bob:" + kPassword + "@127.0.0.1:" + std::to_string(start.Port()) + "/";
    ASSERT_TRUE(scan.StartWithUrl(startUrl));
    ASSERT_TRUE(dispatcher.RunUntil([&] { return !working; }, 20s));

    ASSERT_GE(start.RequestCount(), 1u);
    ASSERT_GE(other.RequestCount(), 2u) << "the other server's pages were fetched";
    bool refererSent = false;
    for (const Request& request : other.Requests()) {
        EXPECT_FALSE(HoldsSecret(request.raw)) << request.raw;
        EXPECT_FALSE(request.HasHeader("Authorization")) << request.raw;
        EXPECT_EQ(request.Header("Referer").find('@'), std::string::npos) << request.raw;
        refererSent = refererSent || request.HasHeader("Referer");
    }
    EXPECT_TRUE(refererSent);
}

TEST(Secrets, RefusedStartShowsTheAddressWithoutItsPassword) {
    platform::Dispatcher dispatcher;
    std::vector<std::string> shown;
    scanner::THttpScan scan(dispatcher, [&](const std::string& text) { shown.push_back(text); });
    scan.SetFileOfResults("");
    EXPECT_FALSE(scan.StartWithUrl("http://user:" + kPassword + "@bad host/"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("bad host"), std::string::npos) << shown[0];
    EXPECT_FALSE(HoldsSecret(shown[0])) << shown[0];
}

struct BarCase {
    const char* name;
    std::string address;  // "{port}" stands for the scripted server's port
    bool proxy;
    std::string proxyPort;  // "{port}" or a port where nothing listens
};

void PrintTo(const BarCase& c, std::ostream* out) {
    *out << c.name;
}

class BarSecrets : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarSecrets, ReasonOfAFailedDownloadHoldsNoPassword) {
    const BarCase& c = GetParam();
    ScriptedServer server([](const Request&) {
        return Reply::Http(407, {{"Proxy-Authenticate", "Basic realm=\"proxy\""}}, "");
    });
    const auto fill = [&](std::string text) {
        const std::size_t at = text.find("{port}");
        if (at != std::string::npos) {
            text.replace(at, 6, std::to_string(server.Port()));
        }
        return text;
    };
    const std::string folder = MakeTempDir("korvel-secrets");
    downloadbar::TDownBar bar;
    bar.SetReadTimeout(2s);
    const bool result = bar.HttpDownLoad(fill(c.address), folder + "/x.jpg", 80, c.proxy,
                                         "127.0.0.1", c.proxy ? std::stoi(fill(c.proxyPort)) : 8080,
                                         "proxyuser", kProxyPassword);
    EXPECT_FALSE(result);
    EXPECT_FALSE(bar.LastError().empty());
    EXPECT_FALSE(HoldsSecret(bar.LastError())) << bar.LastError();
    RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarSecrets,
    ::testing::Values(
        BarCase{"CredentialsInTheAddress", "http://user:" + kPassword + "@127.0.0.1:{port}/x.jpg",
                false, ""},
        BarCase{"FtpAddress", "ftp://user:" + kPassword + "@127.0.0.1/x.jpg", false, ""},
        BarCase{"ControlCharacterInTheAddress", "http://user:" + kPassword + "@127.0.0.1/\x01x.jpg",
                false, ""},
        BarCase{"ProxyRefusesTheCredentials", "http://site.example/x.jpg", true, "{port}"},
        BarCase{"TunnelRefusesTheCredentials", "https://site.example/x.jpg", true, "{port}"},
        BarCase{"NoProxyListening", "http://site.example/x.jpg", true, "1"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Secrets, SizeQuestionReasonHoldsNoPassword) {
    ScriptedServer server([](const Request&) { return Reply::Http(404, {}, ""); });
    core::SizeRequest sizes;
    for (const std::string& url : {server.Url("/x.jpg"), std::string("http://127.0.0.1:1/x.jpg")}) {
        const std::string withPassword =
            "http://user:" + kPassword + "@" + url.substr(std::string("http://").size());
        EXPECT_EQ(sizes.SizeText(withPassword), "0");
        EXPECT_FALSE(sizes.LastError().empty());
        EXPECT_FALSE(HoldsSecret(sizes.LastError())) << sizes.LastError();
    }
}

TEST(Secrets, SearchStatusTextHoldsNoPassword) {
    ScriptedServer server([](const Request&) { return Reply::Http(404, {}, ""); });
    platform::Dispatcher dispatcher;
    scanner::THttpScan scan(dispatcher, [](const std::string&) {});
    core::MemorySettings settings;
    core::SizeRequest sizes;
    core::PictureRows rows(dispatcher);
    core::SearchFlow flow(scan, settings, sizes, rows);
    const std::string url =
        "http://user:" + kPassword + "@127.0.0.1:" + std::to_string(server.Port()) + "/pics/x.jpg";
    flow.LinkFound(url);
    EXPECT_NE(flow.StatusText().find("/pics/x.jpg"), std::string::npos) << flow.StatusText();
    EXPECT_FALSE(HoldsSecret(flow.StatusText())) << flow.StatusText();
}

}  // namespace
}  // namespace korvel::test
