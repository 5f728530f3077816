#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "platform/TlsConfig.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FtpServer.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Tinyproxy.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using namespace std::chrono_literals;

constexpr std::size_t kLargeSize = 8 * 1024 * 1024 + 123;

// One large file served by nginx over http and https, shared by the cases.
class NginxDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = MakeTempDir("korvel-www");
        content_ = Pattern(kLargeSize);
        std::filesystem::create_directories(root_ + "/pics");
        WriteFile(root_ + "/pics/large.bin", content_);
        plain_ = std::make_unique<Nginx>(root_);
        secure_ = std::make_unique<Nginx>(root_, true);
    }
    static void TearDownTestSuite() {
        plain_.reset();
        secure_.reset();
        RemoveTree(root_);
    }
    void SetUp() override { folder_ = MakeTempDir("korvel-download"); }
    void TearDown() override {
        platform::SetCaFile("");
        RemoveTree(folder_);
    }
    std::string Local() const { return folder_ + "/large.bin"; }
    bool Fetch(const std::string& url) {
        return bar_.HttpDownLoad(url, Local(), 80, false, "", 8080, "", "");
    }

    static std::string root_;
    static std::string content_;
    static std::unique_ptr<Nginx> plain_;
    static std::unique_ptr<Nginx> secure_;
    std::string folder_;
    TDownBar bar_;
};

std::string NginxDownload::root_;
std::string NginxDownload::content_;
std::unique_ptr<Nginx> NginxDownload::plain_;
std::unique_ptr<Nginx> NginxDownload::secure_;

TEST_F(NginxDownload, FullDownloadIsByteIdentical) {
    ASSERT_TRUE(Fetch(plain_->Url("/pics/large.bin"))) << bar_.LastError() << plain_->Log();
    EXPECT_TRUE(ReadFile(Local()) == content_);
}

TEST_F(NginxDownload, ResumedDownloadIsByteIdentical) {
    const std::size_t held = 3'000'001;
    WriteFile(Local(), content_.substr(0, held));
    std::int64_t last = 0;
    bar_.SetOnProgress([&](std::int64_t position, std::int64_t max) {
        last = position;
        EXPECT_EQ(max, static_cast<std::int64_t>(kLargeSize - held));
    });
    ASSERT_TRUE(Fetch(plain_->Url("/pics/large.bin"))) << bar_.LastError();
    EXPECT_EQ(last, static_cast<std::int64_t>(kLargeSize - held));
    EXPECT_TRUE(ReadFile(Local()) == content_);
}

// A bandwidth limit holds however much the server has sent ahead, and the
// gauge moves in small steps meanwhile.
TEST_F(NginxDownload, ALimitedRateHoldsAndTheGaugeMovesInSmallSteps) {
    const std::size_t left = 600 * 1024;
    WriteFile(Local(), content_.substr(0, kLargeSize - left));
    platform::CrawlPolicyOptions options;
    options.downloadBytesPerSecond = 400 * 1024;
    auto settings = bar_.Settings();
    settings.Context.policy = std::make_shared<platform::CrawlPolicy>(options);
    bar_.SetSettings(settings);
    int steps = 0;
    bar_.SetOnProgress([&](std::int64_t, std::int64_t) { ++steps; });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Fetch(plain_->Url("/pics/large.bin"))) << bar_.LastError();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ReadFile(Local()) == content_);
    // 600 KiB at 400 KiB/s: 1.5 s at the least, in blocks of at most 40 KiB.
    EXPECT_GE(took, 1400ms);
    EXPECT_GE(steps, 15);
}

TEST_F(NginxDownload, CompleteFileEndsTrueUntouched) {
    WriteFile(Local(), content_);
    ASSERT_TRUE(Fetch(plain_->Url("/pics/large.bin"))) << bar_.LastError();
    EXPECT_EQ(std::filesystem::file_size(Local()), kLargeSize);
}

TEST_F(NginxDownload, MissingFileEndsFalseWithoutALocalFile) {
    EXPECT_FALSE(Fetch(plain_->Url("/pics/missing.bin")));
    EXPECT_NE(bar_.LastError().find("404"), std::string::npos) << bar_.LastError();
    EXPECT_FALSE(std::filesystem::exists(Local()));
}

TEST_F(NginxDownload, HttpsWithTheServersCertificateResumes) {
    platform::SetCaFile(secure_->CertificateFile());
    WriteFile(Local(), content_.substr(0, 1000));
    ASSERT_TRUE(Fetch(secure_->Url("/pics/large.bin"))) << bar_.LastError() << secure_->Log();
    EXPECT_TRUE(ReadFile(Local()) == content_);
}

// A picture whose address moves to https on a real TLS server: the file
// comes whole, and its record names where it came from.
TEST_F(NginxDownload, ARedirectToHttpsIsFollowed) {
    platform::SetCaFile(secure_->CertificateFile());
    const std::string target = secure_->Url("/pics/large.bin");
    ScriptedServer plain([&](const Request&) {
        return Reply::Http(301, {{"Location", target}}, "moved");
    });
    ASSERT_TRUE(Fetch(plain.Url("/large.bin"))) << bar_.LastError() << secure_->Log();
    EXPECT_TRUE(ReadFile(Local()) == content_);
    const auto record = downloadbar::ReadProvenance(Local());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->url, plain.Url("/large.bin"));
    EXPECT_EQ(record->finalUrl, target);
    EXPECT_EQ(plain.RequestCount(), 1u) << "the GET went straight to where the HEAD ended";
}

TEST_F(NginxDownload, HttpsWithAnUntrustedCertificateIsRefused) {
    EXPECT_FALSE(Fetch(secure_->Url("/pics/large.bin")));
    EXPECT_NE(bar_.LastError().find("certificate"), std::string::npos) << bar_.LastError();
    EXPECT_FALSE(std::filesystem::exists(Local()));
}

// --- through tinyproxy with Basic authentication ---------------------------

struct ProxyCase {
    const char* name;
    // Shown in test names instead of the raw bytes of the case.
    friend void PrintTo(const ProxyCase& value, std::ostream* out) { *out << value.name; }
    bool tls;
    const char* user;
    const char* password;
    bool result;
};

class ProxyDownload : public NginxDownload, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyDownload, ResumesThroughTheProxyOnlyWithItsCredentials) {
    const ProxyCase& c = GetParam();
    Tinyproxy proxy("reader", "pr0xy-pass");
    std::string url = plain_->Url("/pics/large.bin");
    if (c.tls) {
        // https goes through the proxy's tunnel and still verifies the server.
        platform::SetCaFile(secure_->CertificateFile());
        url = secure_->Url("/pics/large.bin");
    }
    const std::string part = content_.substr(0, 1'000'000);
    WriteFile(Local(), part);
    const bool ok =
        bar_.HttpDownLoad(url, Local(), 80, true, "127.0.0.1", proxy.Port(), c.user, c.password);
    ASSERT_EQ(ok, c.result) << bar_.LastError() << proxy.Log();
    if (c.result) {
        EXPECT_TRUE(ReadFile(Local()) == content_);
    } else {
        EXPECT_TRUE(ReadFile(Local()) == part);
        EXPECT_FALSE(bar_.LastError().empty());
        EXPECT_EQ(bar_.LastError().find("-pass"), std::string::npos) << bar_.LastError();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyDownload,
    ::testing::Values(ProxyCase{"Http", false, "reader", "pr0xy-pass", true},
                      ProxyCase{"HttpWrongPassword", false, "reader", "wrong-pass", false},
                      ProxyCase{"HttpNoCredentials", false, "", "", false},
                      ProxyCase{"HttpsTunnel", true, "reader", "pr0xy-pass", true},
                      ProxyCase{"HttpsTunnelWrongPassword", true, "reader", "wrong-pass", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// --- FTP ----------------------------------------------------------------------

constexpr std::size_t kFtpSize = 300 * 1024 + 7;

class FtpDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = MakeTempDir("korvel-ftproot");
        content_ = Pattern(kFtpSize);
        std::filesystem::create_directories(root_ + "/pub/pics");
        WriteFile(root_ + "/pub/pics/photo.jpg", content_);
        WriteFile(root_ + "/pub/pics/empty.jpg", "");
        server_ = std::make_unique<FtpServer>(root_, "reader", "pa ss");
    }
    static void TearDownTestSuite() {
        server_.reset();
        RemoveTree(root_);
    }
    void SetUp() override {
        folder_ = MakeTempDir("korvel-download");
        bar_.SetReadTimeout(5s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    static std::string root_;
    static std::string content_;
    static std::unique_ptr<FtpServer> server_;
    std::string folder_;
    TDownBar bar_;
};

std::string FtpDownload::root_;
std::string FtpDownload::content_;
std::unique_ptr<FtpServer> FtpDownload::server_;

struct FtpCase {
    const char* name;
    // Shown in test names instead of the raw bytes of the case.
    friend void PrintTo(const FtpCase& value, std::ostream* out) { *out << value.name; }
    const char* password;
    const char* directory;
    const char* file;
    bool result;
};

class FtpCases : public FtpDownload, public ::testing::WithParamInterface<FtpCase> {};

TEST_P(FtpCases, DownloadOrLeaveTheLocalFileAlone) {
    const FtpCase& c = GetParam();
    WriteFile(Local(), "older content");
    std::int64_t last = -1;
    bar_.SetOnProgress([&](std::int64_t position, std::int64_t) { last = position; });
    const bool ok = bar_.FtpDownLoad("127.0.0.1", "reader", c.password, server_->Port(),
                                     c.directory, c.file, Local());
    ASSERT_EQ(ok, c.result) << bar_.LastError() << server_->Log();
    if (c.result) {
        const std::string expected = std::string(c.file) == "empty.jpg" ? "" : content_;
        EXPECT_TRUE(ReadFile(Local()) == expected);
        EXPECT_EQ(last, expected.empty() ? -1 : static_cast<std::int64_t>(expected.size()));
    } else {
        EXPECT_EQ(ReadFile(Local()), "older content");
        EXPECT_FALSE(bar_.LastError().empty());
        EXPECT_EQ(bar_.LastError().find("pa ss"), std::string::npos);
    }
    EXPECT_EQ(bar_.Gauge().position, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpCases,
    ::testing::Values(FtpCase{"AbsoluteDirectory", "pa ss", "/pub/pics", "photo.jpg", true},
                      FtpCase{"BackslashDirectory", "pa ss", "\\pub\\pics", "photo.jpg", true},
                      FtpCase{"EmptyRemoteFile", "pa ss", "/pub/pics", "empty.jpg", true},
                      FtpCase{"WrongDirectory", "pa ss", "/pub/nothing", "photo.jpg", false},
                      FtpCase{"WrongFileName", "pa ss", "/pub/pics", "nothing.jpg", false},
                      FtpCase{"WrongPassword", "wrong", "/pub/pics", "photo.jpg", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Control characters would end an FTP command early and start another:
// refused before anything is sent, never replaced by something else.
struct ControlCase {
    const char* name;
    friend void PrintTo(const ControlCase& value, std::ostream* out) { *out << value.name; }
    std::string user;
    std::string password;
    std::string directory;
    std::string file;
    const char* what;  // what the reason names
};

class FtpControlCharacters : public FtpDownload,
                             public ::testing::WithParamInterface<ControlCase> {};

TEST_P(FtpControlCharacters, AreRefusedWithAReason) {
    const ControlCase& c = GetParam();
    WriteFile(Local(), "older content");
    EXPECT_FALSE(bar_.FtpDownLoad("127.0.0.1", c.user, c.password, server_->Port(), c.directory,
                                  c.file, Local()));
    const std::string reason = bar_.LastError();
    EXPECT_NE(reason.find(c.what), std::string::npos) << reason;
    EXPECT_NE(reason.find("control character"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_EQ(reason.find("pa\nss"), std::string::npos) << reason;
    EXPECT_EQ(ReadFile(Local()), "older content");
    // Nobody logged in: not the user, and not an anonymous stand-in.
    EXPECT_EQ(server_->Log().find("USER 'anonymous'"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpControlCharacters,
    ::testing::Values(ControlCase{"LineFeedInTheFileName", "reader", "pa ss", "/pub/pics",
                                  "x\ny.jpg", "file name"},
                      ControlCase{"CarriageReturnInTheFileName", "reader", "pa ss", "/pub/pics",
                                  "x\ry.jpg", "file name"},
                      ControlCase{"NulInTheFileName", "reader", "pa ss", "/pub/pics",
                                  std::string("x\0y.jpg", 7), "file name"},
                      ControlCase{"LineFeedInTheFolder", "reader", "pa ss", "/pub\nDELE x/pics",
                                  "photo.jpg", "folder"},
                      ControlCase{"LineBreakInTheUserName", "read\r\ner", "pa ss", "/pub/pics",
                                  "photo.jpg", "user name"},
                      ControlCase{"LineFeedInThePassword", "reader", "pa\nss", "/pub/pics",
                                  "photo.jpg", "password"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(FtpDownload, AShortTransferIsReportedInPlainWords) {
    FtpServer cut(root_, "reader", "pa ss", 0, 1000);
    EXPECT_FALSE(bar_.FtpDownLoad("127.0.0.1", "reader", "pa ss", cut.Port(), "/pub/pics",
                                  "photo.jpg", Local()));
    const std::string reason = bar_.LastError();
    EXPECT_NE(reason.find("1000"), std::string::npos) << reason;
    EXPECT_NE(reason.find(std::to_string(kFtpSize)), std::string::npos) << reason;
    EXPECT_EQ(reason.find("errno"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("inet_ntop"), std::string::npos) << reason;
    EXPECT_EQ(ReadFile(Local()).size(), 1000u);
}

TEST_F(FtpDownload, RefusalsCarryTheServersWords) {
    EXPECT_FALSE(bar_.FtpDownLoad("127.0.0.1", "reader", "pa ss", server_->Port(), "/pub/pics",
                                  "nothing.jpg", Local()));
    // pyftpdlib's own reply to a missing file.
    EXPECT_NE(bar_.LastError().find("the server answered \"550 "), std::string::npos)
        << bar_.LastError();
    EXPECT_FALSE(bar_.FtpDownLoad("127.0.0.1", "reader", "wrong", server_->Port(), "/pub/pics",
                                  "photo.jpg", Local()));
    EXPECT_NE(bar_.LastError().find("the server answered \"530 "), std::string::npos)
        << bar_.LastError();
}

TEST_F(FtpDownload, PortAndDirectoryDefaults) {
    // Port 0 stores 21 and an empty directory "\"; nothing listens on 21 here.
    EXPECT_FALSE(bar_.FtpDownLoad("127.0.0.1", "reader", "pa ss", 0, "", "photo.jpg", Local()));
    EXPECT_EQ(bar_.FtpServerPort(), 21);
    EXPECT_EQ(bar_.FtpServerDir(), "\\");
    EXPECT_FALSE(std::filesystem::exists(Local()));
}

TEST_F(FtpDownload, StopKeepsTheBytesAndTheNextCallStartsAfresh) {
    FtpServer slow(root_, "reader", "pa ss", 64 * 1024);
    std::atomic<std::int64_t> received{0};
    bar_.SetOnProgress([&](std::int64_t position, std::int64_t) { received = position; });
    std::thread stopper([&] {
        for (int i = 0; i < 2500 && received.load() == 0; ++i) {
            std::this_thread::sleep_for(2ms);
        }
        bar_.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const bool first = bar_.FtpDownLoad("127.0.0.1", "reader", "pa ss", slow.Port(), "/pub/pics",
                                        "photo.jpg", Local());
    stopper.join();
    EXPECT_FALSE(first);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_NE(bar_.LastError().find("stopped"), std::string::npos) << bar_.LastError();
    const std::string part = ReadFile(Local());
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), kFtpSize);
    EXPECT_TRUE(part == content_.substr(0, part.size()));

    ASSERT_TRUE(bar_.FtpDownLoad("127.0.0.1", "reader", "pa ss", server_->Port(), "/pub/pics",
                                 "photo.jpg", Local()))
        << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == content_);
}

}  // namespace
}  // namespace korvel::test
