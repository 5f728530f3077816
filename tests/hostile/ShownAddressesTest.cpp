// A password written in a found link (http://u:SECRET@host/x.jpg) is the
// link's own: its requests use it, but nothing shown or written shows it,
// neither korvel-cli's rows and events nor the results file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

const std::string kSecret = "L1nkSecret";

TEST(ShownAddresses, KorvelCliShowsAndWritesNoPasswordOfAFoundLink) {
    ScriptedServer site;
    const std::string withPassword =
        "http://u:" + kSecret + "@127.0.0.1:" + std::to_string(site.Port()) + "/pics/x.jpg";
    const std::string masked =
        "http://u:***@127.0.0.1:" + std::to_string(site.Port()) + "/pics/x.jpg";
    site.Route("/index.html", Reply::Html("<img src=\"" + withPassword + "\">"));
    site.Route("/pics/x.jpg", Reply::Http(200, {{"Content-Type", "image/jpeg"}}, "12345"));

    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"row lines", {}},
        {"events", {"--events"}},
        {"downloaded rows", {"--download"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeTempDir("korvel-shown");
        std::vector<std::string> args = {"scan",       "--direct",      "--depth",
                                         "1",          "--results",     folder + "/results.txt",
                                         "--save-dir", folder + "/save"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(site.Url("/index.html"));
        const ProgramRun run = RunCli(args, folder, 60s);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(masked), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kSecret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(kSecret), std::string::npos) << run.err;

        const std::string results = ReadFile(folder + "/results.txt");
        EXPECT_NE(results.find(masked), std::string::npos) << results;
        EXPECT_EQ(results.find(kSecret), std::string::npos) << results;
        struct stat status {};
        ASSERT_EQ(::stat((folder + "/results.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        RemoveTree(folder);
    }
    // The link's own credentials were used where they belong.
    bool sizeAsked = false;
    for (const Request& request : site.Requests()) {
        sizeAsked = sizeAsked || request.target == "/pics/x.jpg";
        EXPECT_EQ(request.raw.find(kSecret), std::string::npos) << request.raw;
    }
    EXPECT_TRUE(sizeAsked);
}

}  // namespace
}  // namespace korvel::test
