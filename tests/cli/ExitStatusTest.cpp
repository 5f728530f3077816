#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

using namespace std::chrono_literals;
namespace test = korvel::test;
using korvel::test::ProgramRun;

namespace {

const std::string kA = test::Pattern(5000, 1);
const std::string kB = test::Pattern(6000, 2);
const std::string kErrorPage = "<html><body>Not here</body></html>";

// Pages for each outcome, pictures that download, one that answers with an
// HTML page, one that is gone, and a page that never answers.
test::Reply Answer(const test::Request& request) {
    const std::map<std::string, std::string> pages = {
        {"/good.html", "<img src=/a.jpg><img src=/b.jpg>"},
        {"/mixed.html", "<img src=/a.jpg><img src=/html.jpg><img src=/gone.jpg>"},
        {"/html.html", "<img src=/html.jpg>"},
        {"/held.html", "<img src=/a.jpg><a href=/hold.html>more</a>"},
        {"/missing.html",
         "<img src=/a.jpg><img src=/missing/404.jpg><img src=/missing/410.jpg>"
         "<img src=/missing/500.jpg>"},
    };
    const std::string& path = request.target;
    if (const auto page = pages.find(path); page != pages.end()) {
        return test::Reply::Html(page->second);
    }
    if (path == "/gone.html") {
        return test::Reply::Html("<p>No such page</p>", 404);
    }
    if (path == "/hold.html") {
        test::Reply reply;
        reply.hold = true;
        return reply;
    }
    if (path.rfind("/missing/", 0) == 0) {
        // "/missing/<status>.jpg" answers with that status, HEAD or GET.
        return test::Reply::Http(std::stoi(path.substr(9)), {}, "");
    }
    const bool head = request.method == "HEAD";
    if (path == "/html.jpg") {
        return test::Reply::Http(200, {{"Content-Type", "text/html"}}, head ? "" : kErrorPage);
    }
    if (path == "/gone.jpg" && !head) {
        return test::Reply::Http(404, {}, "");
    }
    const std::string& body = path == "/b.jpg" ? kB : kA;
    if (head) {
        return test::Reply::Http(200, {{"Content-Length", std::to_string(body.size())}}, "", false);
    }
    return test::Reply::Http(200, {{"Content-Type", "image/jpeg"}}, body);
}

// The last line of `text` that is not empty.
std::string LastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const std::size_t begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

class ExitStatusTest : public ::testing::Test {
protected:
    ExitStatusTest() : folder_(test::MakeTempDir("korvel-cli-exit")), server_(Answer) {}
    ~ExitStatusTest() override {
        server_.Stop();
        test::RemoveTree(folder_);
    }

    // korvel-cli scan ARGS PAGE; with `signal`, sent once the first row is
    // on stdout while the scan still waits for a page that never comes.
    ProgramRun Scan(std::vector<std::string> args, const std::string& page, int signal = 0) {
        args.insert(args.begin(), "scan");
        args.push_back(server_.Url(page));
        const std::string run = test::MakeTempDir(folder_ + "/run");
        return test::RunCli(args, run, 60s, [&](pid_t pid) {
            if (signal == 0) {
                return;
            }
            rowBeforeSignal_ = false;
            for (int i = 0; i < 500 && !rowBeforeSignal_; ++i) {
                rowBeforeSignal_ = !test::ReadFile(run + "/stdout.txt").empty();
                std::this_thread::sleep_for(20ms);
            }
            ::kill(pid, signal);
        });
    }

    std::string folder_;
    test::ScriptedServer server_;
    bool rowBeforeSignal_ = false;  // a row was printed while the scan still ran
};

}  // namespace

// Each way a scan can end: its exit status and the one-line summary that
// ends stderr.
TEST_F(ExitStatusTest, EachOutcomeHasItsStatusAndSummary) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string page;
        int signal;
        int code;
        std::string summary;
    };
    // Each run has a save folder of its own.
    int runs = 0;
    const auto save = [&] { return folder_ + "/save" + std::to_string(++runs); };
    const std::vector<Case> cases = {
        {"all done",
         {"--download", "--save-dir", save()},
         "/good.html",
         0,
         0,
         "korvel-cli scan: done: 2 rows: 2 downloaded, 0 already there, 0 failed, 0 skipped; "},
        {"listed only", {}, "/good.html", 0, 0, "korvel-cli scan: done: 2 rows"},
        {"some rows failed",
         {"--download", "--save-dir", save()},
         "/mixed.html",
         0,
         1,
         "korvel-cli scan: failed: 3 rows: 1 downloaded, 0 already there, 2 failed, 0 skipped; "},
        {"a picture missing in the listing",
         {},
         "/missing.html",
         0,
         1,
         "korvel-cli scan: failed: 4 rows, 3 failed"},
        {"HTML answer kept when asked",
         {"--download", "--accept-html", "--save-dir", save()},
         "/html.html",
         0,
         0,
         "korvel-cli scan: done: 1 row: 1 downloaded"},
        {"start page not HTML",
         {},
         "/a.jpg",
         0,
         1,
         "korvel-cli scan: failed: the start page " + server_.Url("/a.jpg") +
             " could not be fetched as a web page (0 rows)"},
        {"start page answered 404",
         {},
         "/gone.html",
         0,
         1,
         "korvel-cli scan: failed: the start page " + server_.Url("/gone.html")},
        {"SIGINT",
         {},
         "/held.html",
         SIGINT,
         130,
         "korvel-cli scan: interrupted; the list may be incomplete (1 row)"},
        {"SIGTERM",
         {"--download", "--save-dir", save()},
         "/held.html",
         SIGTERM,
         143,
         "korvel-cli scan: terminated; the list may be incomplete (1 row: 1 downloaded"},
        {"SIGHUP",
         {"--download", "--save-dir", save()},
         "/held.html",
         SIGHUP,
         129,
         "korvel-cli scan: hung up; the list may be incomplete (1 row: 1 downloaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Scan(c.args, c.page, c.signal);
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        EXPECT_EQ(LastLine(run.err).rfind(c.summary, 0), 0u) << run.err;
        if (c.signal != 0) {
            // The scan waits for a page that never comes: a row printed
            // before the signal was printed as it became final.
            EXPECT_TRUE(rowBeforeSignal_);
            EXPECT_NE(run.out.find(server_.Url("/a.jpg")), std::string::npos) << run.out;
        }
    }
}

TEST_F(ExitStatusTest, FailedRowsSayWhy) {
    const ProgramRun run = Scan({"--download", "--save-dir", folder_ + "/save"}, "/mixed.html");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("text/html"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("404"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFile(folder_ + "/save/a.jpg"), kA);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/save/html.jpg"));
}

// A picture whose size request finds it missing is a failed row, in the
// rows, the events and on stderr with the server's answer; it is never
// downloaded, and the other pictures are.
TEST_F(ExitStatusTest, PicturesTheSizeRequestFindsMissingFailWithTheirReason) {
    const ProgramRun listed = Scan({"--events"}, "/missing.html");
    EXPECT_EQ(listed.exitCode, 1) << listed.err;
    std::map<std::string, std::string> states;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        const auto event = nlohmann::json::parse(line);
        if (event.at("event") == "Row") {
            states[event.at("Url")] = event.at("State");
        }
    }
    const std::map<std::string, std::string> expected = {
        {server_.Url("/a.jpg"), "pending"},
        {server_.Url("/missing/404.jpg"), "failed"},
        {server_.Url("/missing/410.jpg"), "failed"},
        {server_.Url("/missing/500.jpg"), "failed"},
    };
    EXPECT_EQ(states, expected) << listed.out;
    for (const char* reason :
         {"/missing/404.jpg: HTTP status 404 Not Found", "/missing/410.jpg: HTTP status 410",
          "/missing/500.jpg: HTTP status 500 Internal Server Error"}) {
        EXPECT_NE(listed.err.find("korvel-cli: " + server_.BaseUrl() + reason), std::string::npos)
            << listed.err;
    }

    const std::size_t before = server_.RequestCount();
    const ProgramRun downloaded =
        Scan({"--download", "--save-dir", folder_ + "/save"}, "/missing.html");
    EXPECT_EQ(downloaded.exitCode, 1) << downloaded.err;
    EXPECT_EQ(LastLine(downloaded.err)
                  .rfind("korvel-cli scan: failed: 4 rows: 1 downloaded, 0 already there, 3 "
                         "failed, 0 skipped; ",
                         0),
              0u)
        << downloaded.err;
    EXPECT_EQ(test::ReadFile(folder_ + "/save/a.jpg"), kA);
    const auto requests = server_.Requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
        EXPECT_FALSE(requests[i].method == "GET" && requests[i].target.rfind("/missing/", 0) == 0)
            << requests[i].target << " was downloaded";
    }
}

// A save folder that does not exist yet is made, with its parents; one that
// cannot be made is a usage error before anything is fetched.
TEST_F(ExitStatusTest, TheSaveFolderIsMadeWhenMissing) {
    const std::string save = folder_ + "/new/deeper";
    const ProgramRun made = Scan({"--download", "--save-dir", save}, "/good.html");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(test::ReadFile(save + "/a.jpg"), kA);
    EXPECT_EQ(test::ReadFile(save + "/b.jpg"), kB);

    test::WriteFile(folder_ + "/plain", "a file, not a folder");
    const ProgramRun refused =
        Scan({"--download", "--save-dir", folder_ + "/plain/x"}, "/good.html");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--save-dir: cannot create the save folder " + folder_ + "/plain/x"),
              std::string::npos)
        << refused.err;
}

TEST_F(ExitStatusTest, OptionsOutOfTheirRangeAreUsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--min-size", "abc"}, "--min-size: \"abc\" is not a whole number from 0 to 2147483"},
        {{"--min-size", "99999999999999999999"},
         "\"99999999999999999999\" is not a whole number from 0 to 2147483"},
        {{"--min-size", "-1"}, "\"-1\" is not a whole number from 0 to 2147483"},
        {{"--parallel", "abc"}, "--parallel: \"abc\" is not a whole number from 1 to 16"},
        {{"--parallel", "0"}, "\"0\" is not a whole number from 1 to 16"},
        {{"--parallel", "-1"}, "\"-1\" is not a whole number from 1 to 16"},
        {{"--parallel", "17"}, "\"17\" is not a whole number from 1 to 16"},
        {{"--rate", "abc"}, "--rate: \"abc\" is not a number of 0 or more (requests per second)"},
        {{"--rate", "-2"}, "--rate: \"-2\" is not a number of 0 or more"},
        {{"--limit-rate", "-1"}, "--limit-rate: \"-1\" is not a whole number from 0 to"},
        {{"--limit-rate", "2g"}, "--limit-rate: \"2g\" is not a whole number from 0 to"},
        {{"--retry-after-cap", "abc"},
         "--retry-after-cap: \"abc\" is not a whole number from 0 to 86400 (seconds)"},
        {{"--depth", "0"}, "--depth: \"0\" is not a whole number from 1 to 1073741824"},
        {{"--header", "NoColon"}, "--header: the header \"NoColon\" is not of the form"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const ProgramRun run = Scan(args, "/good.html");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The settings' own spellings stay valid.
    const ProgramRun hex = Scan({"--min-size", "0x10", "--parallel", "2"}, "/good.html");
    EXPECT_EQ(hex.exitCode, 0) << hex.err;
}

// A page that could not be fetched is named with the reason of its fetch,
// not "(no response)" for every failure alike nor the status of an answer
// whose body was cut; the run fails, counting the lost pages.
TEST_F(ExitStatusTest, PagesThatFailSayWhy) {
    std::string refused;
    {
        test::ScriptedServer gone;
        refused = gone.Url("/gone.html");
    }  // nothing listens there any more
    test::Reply cut = test::Reply::Http(
        200, {{"Content-Type", "text/html"}, {"Content-Length", "5000"}}, std::string(5000, 'x'));
    cut.closeAfter = cut.bytes.size() - 4000;
    test::ScriptedServer site([&](const test::Request& request) {
        if (request.target == "/cut.html") {
            return cut;
        }
        return test::Reply::Html("<a href=\"" + refused + "\">gone</a><a href=/cut.html>cut</a>");
    });
    const ProgramRun run =
        test::RunCli({"scan", "--retries", "1", "--link-scan", "all", site.Url("/index.html")},
                     test::MakeTempDir(folder_ + "/run"), 60s);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot fetch " + refused + " (connection refused)"), std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find("cannot fetch " + site.Url("/cut.html") + " (the connection was cut after"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("(HTTP status 200"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("(no response)"), std::string::npos) << run.err;
    EXPECT_EQ(LastLine(run.err).rfind(
                  "korvel-cli scan: failed: 2 pages could not be fetched (0 rows); ", 0),
              0u)
        << run.err;
}
