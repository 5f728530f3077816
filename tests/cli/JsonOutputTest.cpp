// korvel-cli scan's output for scripts: --json prints the rows alone, one
// object per line, numbers as numbers and the reason of a failed row;
// --events ends with a Summary event.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        try {
            objects.push_back(json::parse(line));
        } catch (const json::exception& error) {
            ADD_FAILURE() << "not JSON: " << line << " (" << error.what() << ")";
        }
    }
    return objects;
}

class JsonOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Route("/index.html", Reply::Html("<img src=\"a.jpg\"><img src=\"b.jpg\">"
                                                 "<img src=\"gone.jpg\">"));
        server_.Route("/a.jpg",
                      Reply::Http(200, {{"Content-Type", "image/jpeg"}}, Pattern(3000, 1)));
        server_.Route("/b.jpg",
                      Reply::Http(200, {{"Content-Type", "image/jpeg"}}, Pattern(4000, 2)));
        server_.Route("/gone.jpg", Reply::Http(404, {}, "gone"));
        server_.Route("/two.html", Reply::Html("<img src=\"a.jpg\"><img src=\"b.jpg\">"));
        folder_ = MakeTempDir("korvel-cli-json");
    }
    void TearDown() override { RemoveTree(folder_); }

    ProgramRun Scan(const std::string& mode) {
        return RunCli({"scan", mode, "--download", "--save-dir", folder_ + "/save",
                       server_.Url("/index.html")},
                      folder_, 60s);
    }

    ScriptedServer server_;
    std::string folder_;
};

TEST_F(JsonOutputTest, RowsAloneWithNumbersAsNumbersAndTheReasonOfAFailure) {
    const ProgramRun run = Scan("--json");
    EXPECT_EQ(run.exitCode, 1) << run.err;  // gone.jpg failed
    const std::vector<json> rows = JsonLines(run.out);
    ASSERT_EQ(rows.size(), 3u) << run.out;
    long long sizes = 0;
    for (const json& row : rows) {
        SCOPED_TRACE(row.dump());
        EXPECT_FALSE(row.contains("event"));
        EXPECT_TRUE(row["ID"].is_number_integer());
        const std::string url = row["Url"];
        if (url == server_.Url("/gone.jpg")) {
            EXPECT_EQ(row["State"], "failed");
            ASSERT_TRUE(row.contains("Reason"));
            EXPECT_NE(row["Reason"].get<std::string>().find("404"), std::string::npos);
        } else {
            EXPECT_EQ(row["State"], "downloaded");
            EXPECT_FALSE(row.contains("Reason"));
            ASSERT_TRUE(row["Size"].is_number_integer());
            sizes += row["Size"].get<long long>();
        }
    }
    // What jq's add of the sizes gives: a sum, not a joined text.
    EXPECT_EQ(sizes, 7000);
}

TEST_F(JsonOutputTest, TheEventStreamEndsWithASummaryEvent) {
    const ProgramRun run = Scan("--events");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<json> events = JsonLines(run.out);
    ASSERT_FALSE(events.empty());
    int rows = 0;
    for (const json& event : events) {
        rows += event["event"] == "Row" ? 1 : 0;
    }
    EXPECT_EQ(rows, 3);
    const json& summary = events.back();
    EXPECT_EQ(summary["event"], "Summary") << summary.dump();
    EXPECT_EQ(summary["Rows"], 3);
    EXPECT_EQ(summary["Downloaded"], 2);
    EXPECT_EQ(summary["AlreadyThere"], 0);
    EXPECT_EQ(summary["Failed"], 1);
    EXPECT_EQ(summary["Skipped"], 0);
    EXPECT_EQ(summary["Bytes"], 7000);
    EXPECT_TRUE(summary["Seconds"].is_number());
    EXPECT_EQ(summary["PagesFetched"], 1);
    EXPECT_EQ(summary["ExitStatus"], 1);
}

// A picture below the minimum size is skipped, neither downloaded nor failed.
TEST_F(JsonOutputTest, APictureBelowTheMinimumCountsAsSkipped) {
    const ProgramRun run = RunCli({"scan", "--events", "--download", "--min-size", "4",
                                   "--save-dir", folder_ + "/save", server_.Url("/two.html")},
                                  folder_, 60s);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> events = JsonLines(run.out);
    ASSERT_FALSE(events.empty());
    const json& summary = events.back();
    EXPECT_EQ(summary["Downloaded"], 1) << summary.dump();
    EXPECT_EQ(summary["Skipped"], 1) << summary.dump();
    EXPECT_EQ(summary["Failed"], 0) << summary.dump();
    EXPECT_EQ(summary["Bytes"], 4000) << summary.dump();
    EXPECT_NE(run.err.find("1 downloaded, 0 already there, 0 failed, 1 skipped;"),
              std::string::npos)
        << run.err;
}

TEST_F(JsonOutputTest, JsonAndEventsExcludeEachOther) {
    const ProgramRun run =
        RunCli({"scan", "--json", "--events", server_.Url("/index.html")}, folder_, 30s);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace
}  // namespace korvel::test
