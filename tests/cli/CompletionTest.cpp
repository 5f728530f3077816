// The bash completion of korvel-cli, run as bash runs it: the function on a
// partial word, with the built program's --help behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempDir("korvel-cli-completion"); }
    void TearDown() override { RemoveTree(folder_); }

    // The words bash would offer for the command line `words`, the last one
    // being completed.
    std::set<std::string> Complete(std::vector<std::string> words) {
        std::string script = "source \"$0\"; COMP_WORDS=(";
        words.insert(words.begin(), KORVEL_CLI);
        for (std::size_t i = 0; i < words.size(); ++i) {
            script += " \"${" + std::to_string(i + 1) + "}\"";
        }
        script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                  "; _korvel_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
        std::vector<std::string> argv{"/bin/bash", "-c", script, KORVEL_COMPLETION};
        argv.insert(argv.end(), words.begin(), words.end());
        const ProgramRun run = RunProgram(argv, folder_, 30s);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::set<std::string> offered;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                offered.insert(line);
            }
        }
        return offered;
    }

    std::string folder_;
};

TEST_F(CompletionTest, OffersCommandsOptionsAndTheValuesTheyTake) {
    std::filesystem::create_directories(folder_ + "/pictures");
    WriteFile(folder_ + "/pages.ini", "");
    struct Case {
        std::vector<std::string> words;
        std::set<std::string> offered;
    };
    const std::vector<Case> cases = {
        {{"sc"}, {"scan"}},
        {{""}, {"scan", "fetch", "--help", "--version"}},
        {{"scan", "--dep"}, {"--depth"}},
        {{"scan", "--no-"}, {"--no-redirect", "--no-server-timestamps", "--no-config"}},
        {{"scan", "--qu"}, {"--quiet"}},
        {{"scan", "--link-scan", "s"}, {"site"}},
        {{"scan", "--link-report", ""}, {"all", "site", "path"}},
        {{"scan", "--save-dir", folder_ + "/pi"}, {folder_ + "/pictures"}},
        {{"scan", "--config", folder_ + "/pag"}, {folder_ + "/pages.ini"}},
        // A value that is no file or choice: nothing to offer.
        {{"scan", "--depth", ""}, {}},
        {{"fetch", "--prox"}, {"--proxy", "--proxy-user", "--proxy-password"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(Complete(c.words), c.offered);
    }
}

// Every option of scan's --help is offered: the completion has no list of
// its own to fall behind.
TEST_F(CompletionTest, OffersEveryOptionOfTheHelp) {
    const ProgramRun help = RunCli({"scan", "--help"}, folder_, 30s);
    const std::set<std::string> offered = Complete({"scan", "--"});
    std::istringstream lines(help.out);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find("--");
        if (line.rfind("  -", 0) != 0 || start == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(start, line.find(' ', start) - start);
        EXPECT_EQ(offered.count(name), 1u) << name;
        ++options;
    }
    EXPECT_GT(options, 0);
}

}  // namespace
}  // namespace korvel::test
