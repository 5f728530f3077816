// korvel-cli scan --skip-duplicates (or SkipDuplicates=1 in Config.ini)
// against nginx: byte-identical pictures under different names are saved
// once, their other rows are downloaded and name the kept file (JSON and
// tab-separated rows), the exit status stays 0, and a second search into
// the save folder finds the files of the first by their records.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NginxSite.h"
#include "tests/support/TestBytes.h"

namespace test = korvel::test;
using korvel::test::ProgramRun;
using korvel::test::RunCli;

namespace {

// The JSON rows of a run, by their save path.
std::map<std::string, nlohmann::json> JsonRows(const std::string& out) {
    std::map<std::string, nlohmann::json> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto row = nlohmann::json::parse(line, nullptr, false);
        if (row.is_object() && row.contains("SavePath")) {
            rows[row["SavePath"].get<std::string>()] = row;
        }
    }
    return rows;
}

class DuplicateScanTest : public ::testing::Test {
protected:
    DuplicateScanTest() {
        const std::string same = test::Pattern(12000, 21);
        std::string last = same;
        last.back() = static_cast<char>(last.back() ^ 0x01);
        files_ = {{"/a.jpg", same},
                  {"/b.jpg", same},
                  {"/copy/c.jpg", same},
                  {"/last.jpg", last},
                  {"/other.jpg", test::Pattern(9000, 22)}};
        for (const auto& [path, body] : files_) {
            site_.Add(path, body);
        }
        site_.Add("/index.html",
                  "<html><body><img src=\"a.jpg\"><img src=\"b.jpg\"><img src=\"copy/c.jpg\">"
                  "<img src=\"last.jpg\"><img src=\"other.jpg\"></body></html>");
        site_.Add("/later.html", "<html><body><img src=\"again/a2.jpg\"></body></html>");
        site_.Add("/again/a2.jpg", same);
    }

    std::string Save(const std::string& name) const { return site_.Folder() + "/" + name; }
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

    test::NginxSite site_{"korvel-cli-duplicates"};
    std::map<std::string, std::string> files_;
};

}  // namespace

TEST_F(DuplicateScanTest, IdenticalPicturesAreSavedOnceAndTheirRowsNameTheKeptFile) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool skip;
    };
    const std::string config = site_.Folder() + "/Config.ini";
    test::WriteFile(config, "[Config]\nSkipDuplicates=1\n");
    const Case cases[] = {
        {"one at a time", {"--skip-duplicates", "--no-config"}, true},
        {"three at once", {"--skip-duplicates", "--parallel", "3", "--no-config"}, true},
        {"from Config.ini", {"--config", config}, true},
        {"without the setting", {"--no-config"}, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string save = Save("save" + std::to_string(++round));
        std::vector<std::string> arguments = {"scan", "--download", "--json", "--save-dir", save};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(site_.Url("/index.html"));
        const ProgramRun run = RunCli(arguments, site_.Folder());
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        const auto rows = JsonRows(run.out);
        ASSERT_EQ(rows.size(), files_.size()) << run.out;
        std::set<std::string> kept;
        for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
            if (Exists(save + name)) {
                kept.insert(save + name);
            }
        }
        ASSERT_EQ(kept.size(), c.skip ? 1u : 3u) << run.out;
        for (const auto& [path, row] : rows) {
            EXPECT_EQ(row["State"], "downloaded") << row.dump();
            const bool duplicate = !Exists(path);
            if (duplicate) {
                ASSERT_TRUE(row.contains("DuplicateOf")) << row.dump();
                EXPECT_EQ(row["DuplicateOf"], *kept.begin()) << row.dump();
            } else {
                EXPECT_FALSE(row.contains("DuplicateOf")) << row.dump();
            }
        }
        EXPECT_EQ(test::ReadFile(save + "/last.jpg"), files_.at("/last.jpg"));
        EXPECT_EQ(test::ReadFile(save + "/other.jpg"), files_.at("/other.jpg"));
    }
}

// The second search sees only its own picture; the file it repeats was
// saved by the first and is found by its record. The tab-separated row
// says so in a last field.
TEST_F(DuplicateScanTest, ASecondSearchFindsTheFirstSearchsFiles) {
    const std::string save = Save("shared");
    const ProgramRun first = RunCli({"scan", "--download", "--no-config", "--skip-duplicates",
                                     "--save-dir", save, site_.Url("/index.html")},
                                    site_.Folder());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::string original;
    for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
        if (Exists(save + name)) {
            original = save + name;
        }
    }
    ASSERT_FALSE(original.empty()) << first.out;

    const ProgramRun second = RunCli({"scan", "--download", "--no-config", "--skip-duplicates",
                                      "--save-dir", save, site_.Url("/later.html")},
                                     site_.Folder());
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_FALSE(Exists(save + "/a2.jpg"));
    EXPECT_EQ(test::ReadFile(original), files_.at("/a.jpg"));
    std::istringstream lines(second.out);
    std::vector<std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("a2.jpg") != std::string::npos) {
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) {
                fields.push_back(field);
            }
        }
    }
    ASSERT_EQ(fields.size(), 6u) << second.out;
    EXPECT_EQ(fields[4], "downloaded");
    EXPECT_EQ(fields[5], "duplicate of " + original);
}
