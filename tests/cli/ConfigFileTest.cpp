// korvel-cli scan reads the desktop program's Config.ini: the file's
// settings apply, an option given beats the file, --config names another
// file and --no-config reads none.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A site of two levels: the start page links to a second page and shows a
// small and a large picture; the second page shows a third picture.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Route("/index.html", Reply::Html("<a href=\"deeper.html\">on</a>"
                                                 "<img src=\"small.jpg\"><img src=\"large.jpg\">"));
        server_.Route("/deeper.html", Reply::Html("<img src=\"deep.jpg\">"));
        server_.Route("/small.jpg",
                      Reply::Http(200, {{"Content-Type", "image/jpeg"}}, Pattern(500, 1)));
        server_.Route("/large.jpg",
                      Reply::Http(200, {{"Content-Type", "image/jpeg"}}, Pattern(5000, 2)));
        server_.Route("/deep.jpg",
                      Reply::Http(200, {{"Content-Type", "image/jpeg"}}, Pattern(6000, 3)));
        folder_ = MakeTempDir("korvel-cli-config");
    }
    void TearDown() override { RemoveTree(folder_); }

    // korvel-cli scan --download ARGS START in `folder_` as the current folder.
    ProgramRun Scan(const std::vector<std::string>& args, const std::string& program = KORVEL_CLI) {
        std::vector<std::string> argv{
            "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder_, program, "scan", "--download"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(server_.Url("/index.html"));
        return RunProgram(argv, folder_, 60s);
    }

    // The User-Agent of every request, and whether the second level was fetched.
    std::vector<std::string> Agents() const {
        std::vector<std::string> agents;
        for (const Request& request : server_.Requests()) {
            agents.push_back(request.Header("User-Agent"));
        }
        return agents;
    }
    bool DeeperFetched() const {
        for (const Request& request : server_.Requests()) {
            if (request.target == "/deeper.html") {
                return true;
            }
        }
        return false;
    }

    std::string WriteConfig(const std::string& path, const std::string& save) const {
        WriteFile(path, "[Config]\nUserAgent=FromTheFile/1.0\nLevel=1\nSaveDirectory=" + save +
                            "\nImgSize=2\n");
        return path;
    }

    ScriptedServer server_;
    std::string folder_;
};

TEST_F(ConfigFileTest, TheFilesSettingsApplyAndOptionsBeatThem) {
    const std::string config = WriteConfig(folder_ + "/settings.ini", folder_ + "/from-file");
    const ProgramRun run = Scan({"--config", config});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& agent : Agents()) {
        EXPECT_EQ(agent, "FromTheFile/1.0");
    }
    EXPECT_FALSE(DeeperFetched()) << "Level=1 keeps to the start page";
    // ImgSize=2: 2000 bytes at least, into the file's SaveDirectory.
    EXPECT_EQ(ReadFile(folder_ + "/from-file/large.jpg"), Pattern(5000, 2));
    EXPECT_FALSE(fs::exists(folder_ + "/from-file/small.jpg"));

    const ProgramRun given =
        Scan({"--config", config, "--user-agent", "FromTheOption/2.0", "--depth", "2", "--save-dir",
              folder_ + "/from-option", "--min-size", "0"});
    ASSERT_EQ(given.exitCode, 0) << given.err;
    const std::vector<std::string> agents = Agents();
    EXPECT_EQ(agents.back(), "FromTheOption/2.0");
    EXPECT_TRUE(DeeperFetched());
    for (const char* name : {"small.jpg", "large.jpg", "deep.jpg"}) {
        EXPECT_TRUE(fs::exists(folder_ + "/from-option/" + name)) << name;
    }
}

// Without --config the window's Config.ini counts: beside a copy of the
// program in a folder it may write (as the window's own build keeps it).
TEST_F(ConfigFileTest, TheWindowsConfigIniBesideTheProgramCountsUnlessNoConfig) {
    const std::string copy = folder_ + "/program/korvel-cli";
    fs::create_directories(folder_ + "/program");
    fs::copy_file(KORVEL_CLI, copy);
    fs::permissions(copy, fs::perms::owner_all);
    WriteConfig(folder_ + "/program/Config.ini", folder_ + "/beside");

    const ProgramRun run = Scan({}, copy);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Agents().front(), "FromTheFile/1.0");
    EXPECT_TRUE(fs::exists(folder_ + "/beside/large.jpg"));
    EXPECT_FALSE(fs::exists(folder_ + "/beside/small.jpg"));

    const std::size_t before = server_.RequestCount();
    const ProgramRun none = Scan({"--no-config"}, copy);
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(server_.Requests()[before].Header("User-Agent"), "FromTheFile/1.0");
    // korvel-cli's own default save folder, in the current folder.
    EXPECT_TRUE(fs::exists(folder_ + "/Downloads/small.jpg"));
    EXPECT_TRUE(DeeperFetched());
}

// A value the option would refuse is named with the file and left out; a
// file that --config names must exist.
TEST_F(ConfigFileTest, AValueTheOptionRefusesIsNamedAndLeftOut) {
    const std::string config = folder_ + "/bad.ini";
    WriteFile(config, "[config]\nlevel=deep\nSaveDirectory=" + folder_ + "/save\n");
    const ProgramRun run = Scan({"--config", config});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, config + ": Level=deep is left out: \"deep\" is not a whole "
                                           "number"))
        << run.err;
    EXPECT_TRUE(DeeperFetched()) << "the default depth stays";
    EXPECT_TRUE(fs::exists(folder_ + "/save/deep.jpg"));

    const ProgramRun missing = Scan({"--config", folder_ + "/none.ini"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(Contains(missing.err, folder_ + "/none.ini")) << missing.err;
}

// The page time-out is the window's PageTimeout setting too: the file's
// value applies, --timeout beats it, and a page that never answers fails
// after that many seconds with the time named.
TEST(ConfigFilePageTimeout, TheFilesTimeOutAppliesAndTheOptionBeatsIt) {
    ScriptedServer silent([](const Request&) {
        Reply reply;
        reply.hold = true;
        return reply;
    });
    const std::string folder = MakeTempDir("korvel-cli-timeout");
    WriteFile(folder + "/settings.ini", "[Config]\nPageTimeout=1\n");
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--config", folder + "/settings.ini"}, "timed out after 1 s"},
        {{"--config", folder + "/settings.ini", "--timeout", "2"}, "timed out after 2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args{"scan", "--retries", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(silent.Url("/index.html"));
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunCli(args, folder, 60s);
        EXPECT_NE(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
        // Two tries of the time-out, well below the default of 300 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    }
    RemoveTree(folder);
}

}  // namespace
}  // namespace korvel::test
