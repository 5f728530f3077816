// korvel-cli scan with a job file and a save folder taken as input: rows of
// a job that lead out of its save folder, unusable save folders, pages that
// failed, a job file that cannot be written, options that a job overrides.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace test = korvel::test;
using korvel::test::ProgramRun;
using nlohmann::json;

namespace {

// True once the process `pid` has a handler of its own for SIGTERM (the
// SigCgt mask of /proc/PID/status).
bool CatchesSigterm(pid_t pid) {
    const std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\nSigCgt:\t");
    if (at == std::string::npos) {
        return false;
    }
    const unsigned long long caught = std::stoull(status.substr(at + 9, 16), nullptr, 16);
    return (caught & (1ULL << (SIGTERM - 1))) != 0;
}

const std::string kPicture = test::Pattern(3000, 7);

// The last line of `text` that is not empty.
std::string LastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const std::size_t begin = text.rfind('\n', end);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, end - from + 1);
}

// Every entry below `folder`, as paths relative to it.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        entries.push_back(fs::relative(entry.path(), folder).string());
    }
    return entries;
}

class JobSafetyTest : public ::testing::Test {
protected:
    JobSafetyTest()
        : folder_(test::MakeTempDir("korvel-cli-jobsafety")),
          server_([this](const test::Request& request) { return Answer(request); }) {}
    ~JobSafetyTest() override {
        server_.Stop();
        ::chmod(folder_.c_str(), 0700);
        test::RemoveTree(folder_);
    }

    // The site: /index.html shows /a.jpg; /broken.html links a page that
    // fails on every try; /slow.html answers late; while `down_`, every
    // page answers 503. Any .jpg is a picture.
    test::Reply Answer(const test::Request& request) {
        const std::string& path = request.target;
        if (path.size() > 4 && path.substr(path.size() - 4) == ".jpg") {
            if (request.method == "HEAD") {
                return test::Reply::Http(200, {{"Content-Length", std::to_string(kPicture.size())}},
                                         "", false);
            }
            return test::Reply::Http(200, {{"Content-Type", "image/jpeg"}}, kPicture);
        }
        if (down_ || path == "/failing.html") {
            return test::Reply::Html("<p>busy</p>", 503);
        }
        if (path == "/broken.html") {
            return test::Reply::Html("<img src=/a.jpg><a href=/failing.html>more</a>");
        }
        if (path == "/held.html") {
            test::Reply reply;
            reply.hold = true;
            return reply;
        }
        if (path == "/slow.html") {
            test::Reply reply = test::Reply::Html("<img src=/a.jpg>");
            reply.delayBefore = 2000ms;
            return reply;
        }
        return test::Reply::Html("<img src=/a.jpg>");
    }

    ProgramRun Scan(std::vector<std::string> args, const std::string& page,
                    const std::function<void(pid_t)>& meanwhile = nullptr) {
        args.insert(args.begin(), "scan");
        args.push_back(server_.Url(page));
        const std::string run = test::MakeTempDir(folder_ + "/run");
        return test::RunCli(args, run, 60s, meanwhile);
    }

    // The requests for `path` the server has had.
    std::size_t RequestsFor(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server_.Requests()) {
            count += request.target == path ? 1 : 0;
        }
        return count;
    }

    std::string folder_;
    std::atomic<bool> down_{false};
    test::ScriptedServer server_;
};

// A job file is input: its rows are saved inside its save folder or not at
// all. Each row below names a save path as an edited or shared job file
// might; those that lead out are refused, named with the file and their
// place in it, and nothing is fetched or written for them.
TEST_F(JobSafetyTest, RowsLeadingOutOfTheSaveFolderAreRefusedAndWriteNothing) {
    const std::string save = folder_ + "/save";
    const std::string outside = folder_ + "/outside";
    fs::create_directories(save);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, save + "/link");
    struct Row {
        std::string path;  // on the site
        std::string savePath;
        bool inside;
    };
    const std::vector<Row> rows = {
        {"/in.jpg", save + "/in.jpg", true},
        {"/kept.jpg", save + "/127.0.0.1/pics/kept.jpg", true},
        {"/absolute.jpg", outside + "/absolute.jpg", false},
        {"/climb.jpg", save + "/../outside/climb.jpg", false},
        {"/deeper.jpg", save + "/127.0.0.1/../../outside/deeper.jpg", false},
        {"/sibling.jpg", folder_ + "/save2/sibling.jpg", false},
        {"/linked.jpg", save + "/link/linked.jpg", false},
        {"/above.jpg", folder_ + "/above.jpg", false},
        // Relative to where korvel-cli runs, into the folder outside.
        {"/relative.jpg", fs::relative(outside + "/relative.jpg", fs::current_path()).string(),
         false},
    };
    json jobRows = json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        jobRows.push_back({{"id", std::to_string(i + 1)},
                           {"url", server_.Url(rows[i].path)},
                           {"size", std::to_string(kPicture.size())},
                           {"savePath", rows[i].savePath},
                           {"state", i == 3 ? "downloaded" : "pending"},
                           {"reason", ""},
                           {"awaitingSize", false}});
    }
    const json jobFile = {
        {"korvelJob", 1},
        {"startUrl", server_.Url("/index.html")},
        {"type", "jpg"},
        {"settings", {{"SaveDirectory", save}, {"Level", "1"}, {"KeepFolders", "1"}}},
        {"linkCount", rows.size()},
        {"crawling", false},
        {"visited", json::array()},
        {"visitedHosts", json::array()},
        {"queued", json::array()},
        {"rows", jobRows}};
    const std::string job = folder_ + "/shared.korveljob";
    test::WriteFile(job, jobFile.dump(1));

    const ProgramRun run = Scan({"--download", "--job", job}, "/index.html");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Entries(outside).empty());
    EXPECT_FALSE(fs::exists(folder_ + "/save2"));
    EXPECT_FALSE(fs::exists(folder_ + "/above.jpg"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].savePath);
        const std::string named = "the job file \"" + job + "\": row " + std::to_string(i + 1) +
                                  " (" + server_.Url(rows[i].path) + ") is refused";
        if (rows[i].inside) {
            EXPECT_TRUE(test::ReadFile(rows[i].savePath) == kPicture) << run.err;
            EXPECT_EQ(run.err.find(named), std::string::npos);
        } else {
            EXPECT_EQ(RequestsFor(rows[i].path), 0u);
            EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        }
    }
    EXPECT_NE(LastLine(run.err).find("7 rows of the job file " + job + " were refused"),
              std::string::npos)
        << run.err;
    // The job goes on with the rows it may keep.
    const json after = json::parse(test::ReadFile(job));
    EXPECT_EQ(after["rows"].size(), 2u);
}

// A save folder that cannot take the pictures is a usage error before
// anything is fetched or written.
TEST_F(JobSafetyTest, AnUnusableSaveFolderIsAUsageError) {
    test::WriteFile(folder_ + "/plain", "a file");
    const fs::path locked = folder_ + "/locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0500);
    struct Case {
        std::string folder;
        std::string message;
    };
    std::vector<Case> cases = {
        {"", "--save-dir: the save folder is empty"},
        {folder_ + "/plain", "cannot create the save folder " + folder_ + "/plain"},
        {folder_ + "/plain/below", "cannot create the save folder " + folder_ + "/plain/below"},
    };
    // The owner's rights bind everyone but root.
    if (::geteuid() != 0) {
        cases.push_back({locked.string(), "cannot write into the save folder " + locked.string()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::size_t before = server_.RequestCount();
        const ProgramRun run = Scan({"--download", "--save-dir", c.folder}, "/index.html");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(server_.RequestCount(), before);
    }
    EXPECT_TRUE(Entries(locked.string()).empty());
    // Without downloads an empty save folder is refused as well.
    const ProgramRun listed = Scan({"--save-dir", ""}, "/index.html");
    EXPECT_EQ(listed.exitCode, 2);
}

// Pages that fail on every try are said in the summary and the exit status;
// a job keeps them to try again, so that the next run gets the pictures.
TEST_F(JobSafetyTest, FailedPagesStayInTheJobAndTheRunSaysSo) {
    const std::string job = folder_ + "/site.korveljob";
    const std::string save = folder_ + "/save";
    down_ = true;
    const ProgramRun failed = Scan({"--download", "--save-dir", save, "--job", job}, "/index.html");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(LastLine(failed.err)
                  .find("failed: the start page " + server_.Url("/index.html") +
                        " could not be fetched as a web page; the job tries again "
                        "on its next run"),
              std::string::npos)
        << failed.err;
    const json kept = json::parse(test::ReadFile(job));
    ASSERT_EQ(kept["queued"].size(), 1u) << kept.dump();
    EXPECT_EQ(kept["queued"][0]["url"], server_.Url("/index.html"));

    down_ = false;
    const ProgramRun again = Scan({"--download", "--job", job}, "/index.html");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(test::ReadFile(save + "/a.jpg") == kPicture);
    EXPECT_EQ(LastLine(again.err).rfind(
                  "korvel-cli scan: done: 1 row: 1 downloaded, 0 already there, 0 failed, "
                  "0 skipped; ",
                  0),
              0u)
        << again.err;

    // Without a job, a page lost on the way fails the run too.
    const ProgramRun lost = Scan({}, "/broken.html");
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_EQ(LastLine(lost.err).rfind(
                  "korvel-cli scan: failed: 1 page could not be fetched (1 row); ", 0),
              0u)
        << lost.err;
    EXPECT_NE(lost.err.find("cannot fetch " + server_.Url("/failing.html") + " (HTTP status 503)"),
              std::string::npos)
        << lost.err;
}

// A job file that cannot be written is refused before the search starts;
// one that can no longer be written at the end fails the run.
TEST_F(JobSafetyTest, AJobFileThatCannotBeWrittenIsAnError) {
    const std::string missing = folder_ + "/no-such-folder/site.korveljob";
    const ProgramRun refused = Scan({"--job", missing}, "/index.html");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("cannot write the job file \"" + missing + "\""), std::string::npos)
        << refused.err;
    EXPECT_EQ(server_.RequestCount(), 0u);

    const std::string jobs = folder_ + "/jobs";
    fs::create_directories(jobs);
    const std::string job = jobs + "/site.korveljob";
    const ProgramRun lost = Scan({"--job", job}, "/slow.html", [&](pid_t) {
        // The first write comes as the search starts; the folder goes
        // while the start page is on its way.
        for (int i = 0; i < 200 && !fs::exists(job); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        fs::remove_all(jobs);
    });
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_NE(LastLine(lost.err).find("failed: the job file " + job + " could not be written"),
              std::string::npos)
        << lost.err;
}

// Options that a job file overrides are named with the job's own value.
TEST_F(JobSafetyTest, OptionsThatTheJobOverridesAreNamed) {
    const std::string job = folder_ + "/site.korveljob";
    const std::string first = folder_ + "/first";
    const ProgramRun made =
        Scan({"--download", "--save-dir", first, "--min-size", "1", "--job", job}, "/index.html");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string second = folder_ + "/second";
    const ProgramRun again =
        Scan({"--download", "--save-dir", second, "--min-size", "50", "--job", job}, "/index.html");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("warning: --save-dir \"" + second + "\" is ignored: the job " + job +
                             " goes on with its own value \"" + first + "\""),
              std::string::npos)
        << again.err;
    EXPECT_NE(again.err.find("warning: --min-size \"50\" is ignored: the job " + job +
                             " goes on with its own value \"1\""),
              std::string::npos)
        << again.err;
    EXPECT_FALSE(fs::exists(second));
    // The same values as the job's say nothing.
    const ProgramRun same =
        Scan({"--download", "--save-dir", first, "--min-size", "1", "--job", job}, "/index.html");
    EXPECT_EQ(same.err.find("warning"), std::string::npos) << same.err;
}

// A password inside a found link is not written into the job file.
TEST_F(JobSafetyTest, ALinkPasswordIsMaskedInTheJobFile) {
    const std::string job = folder_ + "/site.korveljob";
    server_.Route("/secret.html", test::Reply::Html("<img src=\"http://u:SECRET@127.0.0.1:" +
                                                    std::to_string(server_.Port()) + "/s.jpg\">"));
    const ProgramRun run = Scan({"--job", job}, "/secret.html");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string text = test::ReadFile(job);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_NE(text.find("http://u:***@127.0.0.1:" + std::to_string(server_.Port()) + "/s.jpg"),
              std::string::npos)
        << text;
}

// A signal ends the run also while a file is read before the scan: here a
// large job file, which takes a while to read; the run still prints its
// summary and ends by the signal (a crawl that waits on a page that never
// comes keeps it going should the file be read already).
TEST_F(JobSafetyTest, ASignalWhileTheJobFileIsReadEndsTheRunWithItsSummary) {
    const std::string save = folder_ + "/save";
    const std::string held = server_.Url("/held.html");
    std::string rows;
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        rows += std::string(i == 0 ? "" : ",") + "{\"id\":\"" + std::to_string(i) +
                "\",\"url\":\"" + server_.Url("/" + name) + "\",\"size\":\"1\",\"savePath\":\"" +
                save + "/" + name +
                "\",\"state\":\"pending\",\"reason\":\"\",\"awaitingSize\":false}";
    }
    const std::string job = folder_ + "/large.korveljob";
    test::WriteFile(job, "{\"korvelJob\":1,\"startUrl\":\"" + held +
                             "\",\"type\":\"jpg\",\"settings\":{\"SaveDirectory\":\"" + save +
                             "\"},\"linkCount\":" + std::to_string(count) +
                             ",\"crawling\":true,\"visited\":[],\"visitedHosts\":[],"
                             "\"queued\":[{\"url\":\"" +
                             held + "\",\"referer\":\"" + held + "\",\"depth\":1}],\"rows\":[" +
                             rows + "]}");
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = Scan({"--job", job}, "/held.html", [](pid_t pid) {
        // Once the run catches SIGTERM (it then reads the job file at once),
        // however long a loaded machine takes to start it.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!CatchesSigterm(pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ::kill(pid, SIGTERM);
    });
    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
    EXPECT_NE(LastLine(run.err).find("korvel-cli scan: terminated; the list may be incomplete"),
              std::string::npos)
        << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
}

}  // namespace
