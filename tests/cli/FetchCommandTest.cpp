#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FtpServer.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Tinyproxy.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

ProgramRun Fetch(std::vector<std::string> args, const std::string& folder) {
    args.insert(args.begin(), "fetch");
    return RunCli(args, folder);
}

class FetchCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site_ = MakeTempDir("korvel-site");
        content_ = Pattern(2 * 1024 * 1024 + 17);
        std::filesystem::create_directories(site_ + "/pub");
        WriteFile(site_ + "/pub/photo.jpg", content_);
        nginx_ = std::make_unique<Nginx>(site_);
    }
    static void TearDownTestSuite() {
        nginx_.reset();
        RemoveTree(site_);
    }
    void SetUp() override { folder_ = MakeTempDir("korvel-fetch"); }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    static std::string site_;
    static std::string content_;
    static std::unique_ptr<Nginx> nginx_;
    std::string folder_;
};

std::string FetchCommand::site_;
std::string FetchCommand::content_;
std::unique_ptr<Nginx> FetchCommand::nginx_;

struct UsageCase {
    const char* name;
    // Shown in test names instead of the raw bytes of the case.
    friend void PrintTo(const UsageCase& value, std::ostream* out) { *out << value.name; }
    std::vector<std::string> args;
    const char* message;
};

class FetchUsage : public FetchCommand, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(FetchUsage, ExitsWithTwo) {
    const ProgramRun run = Fetch(GetParam().args, folder_);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchUsage,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "URL is required"},
        UsageCase{"NoLocalFile", {"http://127.0.0.1/a.jpg"}, "LOCALFILE is required"},
        UsageCase{"OtherScheme", {"gopher://127.0.0.1/a.jpg", "/tmp/x"}, "must start with"},
        UsageCase{
            "ProxyWithoutPort", {"--proxy", "proxy.lan", "http://h/a", "/tmp/x"}, "HOST:PORT"},
        UsageCase{"CredentialsWithoutProxy",
                  {"--proxy-user", "u", "http://h/a", "/tmp/x"},
                  "need --proxy"},
        UsageCase{
            "MissingCaFile", {"--cacert", "/nonexistent/ca.pem", "http://h/a", "/tmp/x"}, "ca.pem"},
        UsageCase{"FtpWithoutFile", {"ftp://127.0.0.1/", "/tmp/x"}, "ftp://"},
        // Control characters that no FTP command can carry: refused, not a crash.
        UsageCase{"FtpPathWithLineFeed",
                  {"ftp://127.0.0.1/x%0Ay.jpg", "/tmp/x"},
                  "the path holds a control character"},
        UsageCase{"FtpPathWithCarriageReturn",
                  {"ftp://127.0.0.1/x%0Dy.jpg", "/tmp/x"},
                  "the path holds a control character"},
        UsageCase{"FtpFolderWithNul",
                  {"ftp://127.0.0.1/pub%00/y.jpg", "/tmp/x"},
                  "the path holds a control character"},
        UsageCase{"FtpUserWithLineBreak",
                  {"ftp://re%0D%0Aader:pw@127.0.0.1/y.jpg", "/tmp/x"},
                  "the user name or password holds a control character"},
        UsageCase{"FtpPasswordWithLineFeed",
                  {"ftp://reader:p%0Aw@127.0.0.1/y.jpg", "/tmp/x"},
                  "the user name or password holds a control character"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(FetchCommand, InterruptedDownloadResumesFromNginxByteIdentically) {
    // A first server breaks off a third of the way through.
    ScriptedServer broken;
    const std::size_t cut = content_.size() / 3;
    broken.Enqueue(HeadAnswer(static_cast<std::int64_t>(content_.size())));
    Reply partial = RangeAnswer(content_, 0, static_cast<std::int64_t>(content_.size()));
    partial.closeAfter = partial.bytes.size() - content_.size() + cut;
    broken.Enqueue(partial);
    const ProgramRun first = Fetch({broken.Url("/pub/photo.jpg"), Local()}, folder_);
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_NE(first.err.find(broken.Url("/pub/photo.jpg") + " failed"), std::string::npos)
        << first.err;
    ASSERT_EQ(std::filesystem::file_size(Local()), cut);

    const ProgramRun second = Fetch({nginx_->Url("/pub/photo.jpg"), Local()}, folder_);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(ReadFile(Local()) == content_);
    // Off a terminal: a single summary line, no progress line.
    EXPECT_NE(second.err.find(std::to_string(content_.size() - cut) + " bytes"), std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1);
}

TEST_F(FetchCommand, MissingFileExitsWithOne) {
    const ProgramRun run = Fetch({nginx_->Url("/pub/none.jpg"), Local()}, folder_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("404"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Local()));
}

TEST_F(FetchCommand, ProgressLineOnATerminal) {
    const std::string script = FindProgram("script");
    ASSERT_FALSE(script.empty()) << "script (util-linux) is needed to give korvel-cli a terminal";
    const std::string command =
        std::string(KORVEL_CLI) + " fetch " + nginx_->Url("/pub/photo.jpg") + " " + Local();
    const ProgramRun run = RunProgram({script, "-qec", command, "/dev/null"}, folder_, 60s);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string shown = ReadFile(folder_ + "/stdout.txt");
    EXPECT_NE(shown.find("\r2.0 MiB / 2.0 MiB  100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/s"), std::string::npos) << shown;
    EXPECT_TRUE(ReadFile(Local()) == content_);
}

TEST_F(FetchCommand, FtpAddressWithCredentials) {
    FtpServer ftp(site_, "reader", "s3cret word");
    const std::string url =
        "ftp://reader:s3cret%20word@127.0.0.1:" + std::to_string(ftp.Port()) + "/pub/photo.jpg";
    const ProgramRun run = Fetch({url, Local()}, folder_);
    ASSERT_EQ(run.exitCode, 0) << run.err << ftp.Log();
    EXPECT_TRUE(ReadFile(Local()) == content_);
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
}

TEST_F(FetchCommand, ThroughAProxyWithCredentials) {
    Tinyproxy proxy("reader", "pr0xy-pass");
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    const ProgramRun denied =
        Fetch({"--proxy", proxyAddress, "--proxy-user", "reader", "--proxy-password", "wrong-pass",
               nginx_->Url("/pub/photo.jpg"), Local()},
              folder_);
    EXPECT_EQ(denied.exitCode, 1) << denied.err;
    EXPECT_EQ(denied.err.find("wrong-pass"), std::string::npos) << denied.err;
    const ProgramRun run =
        Fetch({"--proxy", proxyAddress, "--proxy-user", "reader", "--proxy-password", "pr0xy-pass",
               nginx_->Url("/pub/photo.jpg"), Local()},
              folder_);
    ASSERT_EQ(run.exitCode, 0) << run.err << proxy.Log();
    EXPECT_TRUE(ReadFile(Local()) == content_);
    EXPECT_EQ(run.err.find("pr0xy-pass"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvel::test
