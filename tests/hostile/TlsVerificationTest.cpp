// Every way Korvel reaches a server over TLS verifies the peer: the page
// fetch, the download bar and the size question accept the test server only
// when its certificate is trusted and names the host that was asked for.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/search/SizeRequest.h"
#include "downloadbar/TDownBar.h"
#include "platform/Dispatcher.h"
#include "platform/TlsConfig.h"
#include "scanner/HttpScan.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Nginx.h"
#include "tests/support/TlsServer.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

const std::string kPage = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=a.jpg>a</a>";

// One client reaching `url`; true when it got what the server sent.
using Client = std::function<bool(const std::string& url)>;

bool FetchPage(const std::string& url) {
    platform::Dispatcher dispatcher;
    scanner::THttpScan scan(dispatcher, [](const std::string&) {});
    scan.SetFileOfResults("");
    scan.SetRetries(1);
    int links = 0;
    scan.OnLinkFound = [&](scanner::TObject&, const std::string&, const std::string&,
                           const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&, std::string&, char, int,
                           bool&) { ++links; };
    bool working = true;
    scan.OnWorking = [&](scanner::TObject&, bool value) { working = value; };
    EXPECT_TRUE(scan.StartWithUrl(url + "page.html"));
    EXPECT_TRUE(dispatcher.RunUntil([&] { return !working; }, 20s));
    return links == 1;
}

bool Download(const std::string& url) {
    const std::string folder = MakeTempDir("korvel-tls");
    downloadbar::TDownBar bar;
    bar.SetReadTimeout(5s);
    const bool result =
        bar.HttpDownLoad(url + "picture.jpg", folder + "/p.jpg", 80, false, "", 8080, "", "");
    const bool whole = result && ReadFile(folder + "/p.jpg") == "hello";
    RemoveTree(folder);
    return whole;
}

bool AskSize(const std::string& url) {
    core::SizeRequest sizes(5s);
    return sizes.SizeText(url + "picture.jpg") != "0";
}

struct TlsCase {
    const char* name;
    Client client;
    // nginx, for clients that ask HEAD first (the openssl server answers GET only).
    bool nginx;
};

void PrintTo(const TlsCase& c, std::ostream* out) {
    *out << c.name;
}

class TlsVerification : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override {
        if (GetParam().nginx) {
            root_ = MakeTempDir("korvel-tls-www");
            WriteFile(root_ + "/picture.jpg", "hello");
            nginx_ = std::make_unique<Nginx>(root_, true);
        } else {
            openssl_ = std::make_unique<TlsServer>();
            openssl_->SetReply("/page.html", kPage);
        }
    }
    void TearDown() override {
        platform::SetCaFile("");
        nginx_.reset();
        if (!root_.empty()) {
            RemoveTree(root_);
        }
    }

    std::string Base(const std::string& host) const {
        const auto port = nginx_ ? nginx_->Port() : openssl_->Port();
        return "https://" + host + ":" + std::to_string(port) + "/";
    }
    const std::string& Certificate() const {
        return nginx_ ? nginx_->CertificateFile() : openssl_->CertificateFile();
    }

    std::string root_;
    std::unique_ptr<Nginx> nginx_;
    std::unique_ptr<TlsServer> openssl_;
};

TEST_P(TlsVerification, OnlyATrustedCertificateForTheHostIsAccepted) {
    const Client& client = GetParam().client;
    // The system's store does not know the test's certificate.
    platform::SetCaFile("");
    EXPECT_FALSE(client(Base("127.0.0.1"))) << "untrusted certificate accepted";
    platform::SetCaFile(Certificate());
    EXPECT_TRUE(client(Base("127.0.0.1"))) << "trusted certificate refused";
    // Trusted, but made out for 127.0.0.1, not for the name asked for.
    EXPECT_FALSE(client(Base("localhost"))) << "certificate for another host accepted";
}

INSTANTIATE_TEST_SUITE_P(Clients, TlsVerification,
                         ::testing::Values(TlsCase{"PageFetch", FetchPage, false},
                                           TlsCase{"DownloadBar", Download, true},
                                           TlsCase{"SizeQuestion", AskSize, true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvel::test
