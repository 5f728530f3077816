#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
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
#include "tests/support/NginxSite.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

using namespace std::chrono_literals;
namespace test = korvel::test;
using korvel::test::ProgramRun;
using korvel::test::RunCli;

namespace {

std::vector<std::vector<std::string>> TabRows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) {
            fields.push_back(field);
        }
        rows.push_back(fields);
    }
    return rows;
}

// A small site served by nginx: two pages, pictures of several sizes, one
// file name used in two folders, a gif and a picture in capitals.
class ScanDownloadTest : public ::testing::Test {
protected:
    ScanDownloadTest() {
        site_.Add("/index.html",
                  "<html><body><img src=\"a.jpg\"><a href=\"page2.html\">next</a>"
                  "<img src=\"small.jpg\"><a href=\"img/b.jpg\">b</a>"
                  "<img src=\"logo.gif\"><img src=\"img/C.JPG\"><img src=\"x/a.jpg\">"
                  "</body></html>");
        site_.Add("/page2.html",
                  "<html><body><img src=\"img/d.jpg\"><a href=\"index.html\">back</a>"
                  "</body></html>");
        files_ = {{"/a.jpg", test::Pattern(8000, 1)},      {"/small.jpg", test::Pattern(1000, 2)},
                  {"/img/b.jpg", test::Pattern(70000, 3)}, {"/logo.gif", test::Pattern(3000, 4)},
                  {"/img/C.JPG", test::Pattern(9000, 5)},  {"/x/a.jpg", test::Pattern(6000, 6)},
                  {"/img/d.jpg", test::Pattern(5000, 7)}};
        for (const auto& [path, body] : files_) {
            site_.Add(path, body);
        }
    }

    // The rows and files of a run on the site with --min-size 2 into `save`.
    void ExpectAllDownloaded(const ProgramRun& run, const std::string& save);

    std::string Path(const std::string& url) const {
        const std::string base = site_.Url("");
        return url.rfind(base, 0) == 0 ? url.substr(base.size()) : url;
    }

    test::NginxSite site_{"korvel-cli-scan"};
    std::map<std::string, std::string> files_;
};

}  // namespace

TEST_F(ScanDownloadTest, DownloadsEveryListedPictureAtOrAboveTheMinimum) {
    for (const char* parallel : {"1", "6"}) {
        SCOPED_TRACE(std::string("--parallel ") + parallel);
        const std::string save = site_.Folder() + "/save-" + parallel;
        std::filesystem::create_directories(save);
        ExpectAllDownloaded(RunCli({"scan", "--download", "--parallel", parallel, "--save-dir",
                                    save, "--min-size", "2", site_.Url("/index.html")},
                                   site_.Folder()),
                            save);
    }
}

// Saved pictures keep the time nginx gives as their Last-Modified, as
// wget's do; --no-server-timestamps gives them the time of the download.
TEST_F(ScanDownloadTest, SavedPicturesKeepTheServersTimeUnlessToldNot) {
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& [path, body] : files_) {
        std::filesystem::last_write_time(site_.Root() + path, old);
    }
    for (const bool serverTime : {true, false}) {
        SCOPED_TRACE(serverTime ? "by default" : "--no-server-timestamps");
        const std::string save = site_.Folder() + (serverTime ? "/save-server" : "/save-own");
        std::filesystem::create_directories(save);
        std::vector<std::string> arguments = {
            "scan", "--download", "--save-dir", save, "--min-size", "2", site_.Url("/index.html")};
        if (!serverTime) {
            arguments.insert(arguments.begin() + 1, "--no-server-timestamps");
        }
        const auto started = std::filesystem::file_time_type::clock::now();
        const ProgramRun run = RunCli(arguments, site_.Folder());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string saved = save + "/b.jpg";
        ASSERT_TRUE(std::filesystem::exists(saved)) << run.out;
        const auto time = std::filesystem::last_write_time(saved);
        if (serverTime) {
            // HTTP dates count whole seconds.
            EXPECT_LT(std::chrono::abs(time - old), std::chrono::seconds(1));
        } else {
            EXPECT_GE(time, started - std::chrono::seconds(1));
        }
    }
}

void ScanDownloadTest::ExpectAllDownloaded(const ProgramRun& run, const std::string& save) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = TabRows(run.out);
    std::map<std::string, std::vector<std::string>> byPath;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u) << run.out;
        byPath[Path(row[1])] = row;
    }
    // jpg only, in any letter case: the gif is not listed, C.JPG is.
    ASSERT_EQ(byPath.size(), 6u) << run.out;
    for (const auto& [path, row] : byPath) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(files_.count(path));
        EXPECT_EQ(row[2], std::to_string(files_[path].size()));
        if (files_[path].size() >= 2000) {
            EXPECT_EQ(row[4], "downloaded") << run.err;
            EXPECT_EQ(test::ReadFile(row[3]), files_[path]);
        } else {
            EXPECT_EQ(row[4], "pending");
            EXPECT_FALSE(std::filesystem::exists(row[3]));
        }
    }
    // The two a.jpg are two files, each intact.
    EXPECT_NE(byPath["/a.jpg"][3], byPath["/x/a.jpg"][3]);
    int saved = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(save)) {
        ++saved;
    }
    EXPECT_EQ(saved, 5);
}

TEST_F(ScanDownloadTest, WithoutDownloadRowsArePendingAndEventsAreJson) {
    const std::string save = site_.Folder() + "/unused";
    const ProgramRun run = RunCli({"scan", "--events", "--type", " gif ", "--depth", "1",
                                   "--save-dir", save, site_.Url("/index.html")},
                                  site_.Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<nlohmann::json> rows;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto object = nlohmann::json::parse(line);
        if (object["event"] == "Row") {
            rows.push_back(object);
        }
    }
    ASSERT_EQ(rows.size(), 1u) << run.out;
    EXPECT_EQ(rows[0]["Url"], site_.Url("/logo.gif"));
    EXPECT_EQ(rows[0]["Size"], 3000);
    EXPECT_EQ(rows[0]["SavePath"], save + "/logo.gif");
    EXPECT_EQ(rows[0]["State"], "pending");
    EXPECT_FALSE(std::filesystem::exists(save));
}

// The downloads do not wait for the scan: while a slow page keeps the scan
// going, the pictures already listed are fetched.
TEST(ScanDownloadOverlapTest, DownloadsBeginWhileTheScanRuns) {
    using Clock = std::chrono::steady_clock;
    const std::map<std::string, std::string> pictures = {{"/a.jpg", test::Pattern(5000, 1)},
                                                         {"/b.jpg", test::Pattern(6000, 2)},
                                                         {"/c.jpg", test::Pattern(7000, 3)}};
    std::map<std::string, Clock::time_point> firstGet;
    test::ScriptedServer server([&](const test::Request& request) {
        const std::string& path = request.target;
        if (path == "/") {
            return test::Reply::Html(
                "<img src=\"/a.jpg\"><img src=\"/b.jpg\"><a href=\"/slow.html\">more</a>");
        }
        if (path == "/slow.html") {
            firstGet.emplace(path, Clock::now());
            auto reply = test::Reply::Html("<img src=\"/c.jpg\">");
            reply.delayBefore = 3s;
            return reply;
        }
        const auto picture = pictures.find(path);
        if (picture == pictures.end()) {
            return test::Reply::Http(404, {}, "");
        }
        const std::string& body = picture->second;
        if (request.method == "HEAD") {
            return test::Reply::Http(200, {{"Content-Length", std::to_string(body.size())}}, "",
                                     false);
        }
        firstGet.emplace(path, Clock::now());
        const std::string last = std::to_string(body.size() - 1);
        return test::Reply::Http(
            206, {{"Content-Range", "bytes 0-" + last + "/" + std::to_string(body.size())}}, body);
    });
    const std::string folder = test::MakeTempDir("korvel-cli-overlap");
    const ProgramRun run = RunCli(
        {"scan", "--download", "--parallel", "2", "--save-dir", folder, server.Url("/")}, folder);
    server.Stop();  // its threads are done with the times
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& [path, body] : pictures) {
        EXPECT_EQ(test::ReadFile(folder + path), body) << path;
    }
    // Fetched while the slow page was still being answered.
    ASSERT_EQ(firstGet.count("/slow.html"), 1u);
    for (const char* path : {"/a.jpg", "/b.jpg"}) {
        ASSERT_EQ(firstGet.count(path), 1u) << path;
        EXPECT_LT(firstGet[path], firstGet["/slow.html"] + 3s) << path;
    }
    test::RemoveTree(folder);
}

// A Ctrl-C while a picture downloads and another waits for its size: both
// stop at once, the part already fetched stays for the next run, and the
// rows are printed as they stand.
TEST(ScanDownloadInterruptTest, CtrlCStopsTheDownloadsAndTheSizeQuestions) {
    const std::string body = test::Pattern(400000, 9);
    test::ScriptedServer server([&](const test::Request& request) {
        if (request.target == "/") {
            return test::Reply::Html("<img src=\"/big.jpg\"><img src=\"/held.jpg\">");
        }
        if (request.target == "/held.jpg") {
            test::Reply reply;
            reply.hold = true;
            return reply;
        }
        if (request.method == "HEAD") {
            return test::Reply::Http(200, {{"Content-Length", "400000"}}, "", false);
        }
        auto reply = test::Reply::Http(206, {{"Content-Range", "bytes 0-399999/400000"}}, body);
        reply.chunkSize = 4000;
        reply.chunkDelay = 50ms;
        return reply;
    });
    const std::string folder = test::MakeTempDir("korvel-cli-interrupt");
    std::chrono::steady_clock::time_point interruptedAt;
    const ProgramRun run = RunCli(
        {"scan", "--download", "--save-dir", folder, server.Url("/")}, folder, 60s, [&](pid_t pid) {
            // HEAD /, GET /, HEAD of each picture, the bar's HEAD and GET.
            for (int i = 0; i < 500; ++i) {
                const auto requests = server.Requests();
                if (std::any_of(requests.begin(), requests.end(), [](const test::Request& r) {
                        return r.method == "GET" && r.target == "/big.jpg";
                    })) {
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            std::this_thread::sleep_for(300ms);
            interruptedAt = std::chrono::steady_clock::now();
            ::kill(pid, SIGINT);
        });
    EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, 5s);
    server.Stop();
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    const auto rows = TabRows(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    EXPECT_EQ(rows[0][2], "400000");
    EXPECT_EQ(rows[0][4], "pending");
    EXPECT_EQ(rows[1][1], server.Url("/held.jpg"));
    EXPECT_EQ(rows[1][2], "");  // its size never came
    EXPECT_EQ(rows[1][4], "pending");
    const std::string part = test::ReadFile(folder + "/big.jpg");
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), body.size());
    EXPECT_EQ(part, body.substr(0, part.size()));
    test::RemoveTree(folder);
}
