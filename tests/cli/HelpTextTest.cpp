#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings/OptionTable.h"
#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// The lines of `korvel-cli <args>` that list an option ("  --name ...";
// "  -q, --quiet ..." without its short name).
std::vector<std::string> OptionLines(const std::vector<std::string>& args) {
    const std::string folder = MakeTempDir("korvel-cli-help");
    const ProgramRun run = RunCli(args, folder, 30s);
    RemoveTree(folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        if (line.size() > 6 && line.rfind("  -", 0) == 0 && line.compare(4, 4, ", --") == 0) {
            line.erase(2, 4);
        }
        if (line.rfind("  --", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// --help is made from the option table: every option of the table is listed
// with the value it takes and its help text, default and unit included.
TEST(HelpText, ListsEveryOptionOfTheTableWithItsValueAndHelp) {
    const std::vector<std::string> lines = OptionLines({"scan", "--help"});
    for (const core::OptionRow& row : core::OptionTable()) {
        if (row.option == nullptr) {
            continue;
        }
        SCOPED_TRACE(row.option);
        std::string head = std::string("  ") + row.option;
        if (row.kind == core::OptionKind::choice) {
            head += std::string(" {") + row.choices + "}";
        } else if (row.valueName != nullptr) {
            head += std::string(" ") + row.valueName;
        }
        int found = 0;
        for (const std::string& line : lines) {
            if (line.rfind(head + " ", 0) == 0) {
                ++found;
                const std::string help = core::OptionHelp(row);
                ASSERT_GE(line.size(), help.size());
                EXPECT_EQ(line.substr(line.size() - help.size()), help) << line;
            }
        }
        EXPECT_EQ(found, 1) << head;
    }
}

// A value name says what the option takes, and a setting's default says its
// unit; the options that leave the site or count in other units say so.
TEST(HelpText, SaysWhatEachValueIsAndItsUnit) {
    const std::vector<std::string> lines = OptionLines({"scan", "--help"});
    std::string help;
    for (const std::string& line : lines) {
        help += line + "\n";
    }
    for (const char* part :
         {"  --depth N  ", "(default 3)", "  --save-dir DIR  ", "  --config FILE  ",
          "  --limit-rate RATE  ", "all (the crawl leaves the start site", "(default all)",
          "a KB of 1000 bytes", "--limit-rate counts k as 1024", "(default 300 seconds)"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    for (const char* internal : {"Level setting", "ImgSize", "type box", "SaveDirectory"}) {
        EXPECT_EQ(help.find(internal), std::string::npos) << internal;
    }
}

// The fetch command's options come from the same rows as scan's.
TEST(HelpText, FetchSharesTheRowsOfItsOptions) {
    const std::vector<std::string> lines = OptionLines({"fetch", "--help"});
    for (const char* option : {"--proxy", "--proxy-user", "--proxy-password", "--cacert"}) {
        const std::string help = core::OptionHelp(core::OptionRowOf(option));
        bool listed = false;
        for (const std::string& line : lines) {
            listed = listed ||
                     (line.rfind(std::string("  ") + option + " ", 0) == 0 &&
                      line.size() >= help.size() && line.substr(line.size() - help.size()) == help);
        }
        EXPECT_TRUE(listed) << option;
    }
}

}  // namespace
}  // namespace korvel::test
