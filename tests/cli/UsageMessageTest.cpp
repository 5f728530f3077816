// korvel-cli's usage errors in the words of the tools around it: a mistyped
// option or command named with the nearest right one, a start address of an
// unknown scheme refused, and a plain results file name written where the
// user is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

class UsageMessageTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempDir("korvel-cli-usage"); }
    void TearDown() override { RemoveTree(folder_); }

    // korvel-cli ARGS with `folder_` as the current folder.
    ProgramRun Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder_,
                                      KORVEL_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, folder_, 30s);
    }

    std::string folder_;
};

TEST_F(UsageMessageTest, AMistypedWordIsNamedWithTheNearestRightOne) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the first line of stderr
    };
    const std::vector<Case> cases = {
        {{"scan", "--depht", "2", "http://127.0.0.1:9/"},
         "korvel-cli scan: unknown option --depht; did you mean --depth?"},
        {{"scan", "--save-dri=x", "http://127.0.0.1:9/"},
         "korvel-cli scan: unknown option --save-dri; did you mean --save-dir?"},
        {{"scna", "http://127.0.0.1:9/"}, "korvel-cli: unknown command scna; did you mean scan?"},
        {{"fetch", "--proxxy", "h:1", "http://127.0.0.1:9/a", "a"},
         "korvel-cli fetch: unknown option --proxxy; did you mean --proxy?"},
        // Nothing near: no guess.
        {{"scan", "--zzzzzzzz", "http://127.0.0.1:9/"},
         "korvel-cli scan: unknown option --zzzzzzzz"},
        {{"--verison"}, "korvel-cli: unknown option --verison; did you mean --version?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message) << run.err;
        EXPECT_NE(run.err.find("Try 'korvel-cli"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("not expected"), std::string::npos) << run.err;
    }
}

TEST_F(UsageMessageTest, AStartAddressOfAnUnknownSchemeIsAUsageError) {
    for (const char* url : {"htp://127.0.0.1:9/", "ftp://127.0.0.1:9/", "file:///etc/passwd"}) {
        SCOPED_TRACE(url);
        const ProgramRun run = Run({"scan", url});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(std::string(url) + ": the address does not start with http:// or "
                                                  "https://"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("cannot fetch"), std::string::npos) << run.err;
    }
    EXPECT_NE(Run({"scan", "htp://127.0.0.1:9/"}).err.find("did you mean http://?"),
              std::string::npos);
}

// --results res.txt: in the current folder, as every other tool writes it.
TEST_F(UsageMessageTest, APlainResultsFileNameIsWrittenInTheCurrentFolder) {
    ScriptedServer server;
    server.Route("/index.html", Reply::Html("<img src=\"a.jpg\">"));
    server.Route("/a.jpg", Reply::Http(200, {{"Content-Type", "image/jpeg"}}, "jpg"));
    const ProgramRun run = Run({"scan", "--results", "res.txt", server.Url("/index.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFile(folder_ + "/res.txt").find(server.Url("/a.jpg")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/Download"));
}

}  // namespace
}  // namespace korvel::test
