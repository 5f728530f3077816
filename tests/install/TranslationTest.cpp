#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "InstallPaths.h"
#include "tests/install/Command.h"
#include "tests/support/ChildProcess.h"

namespace korvel::test {

namespace {

// lupdate run over the sources onto a copy of the committed translation:
// every text of the windows, dialogs, menus and messages must have its
// English there, and no entry may be left for a text that is gone.
TEST(EnglishTranslation, CoversEveryTextOfTheInterface) {
    const std::string folder = MakeTempDir("korvel-ts") + "/";
    const std::string ts = folder + "korvel_en.ts";
    std::filesystem::copy_file(paths::kTsFile, ts);
    std::vector<std::string> argv = {paths::kLupdate};
    for (const char* arg : paths::kLupdateArgs) {
        argv.emplace_back(arg);
    }
    argv.insert(argv.end(), {"-ts", ts});
    const CommandResult update = RunCommand(argv, {}, 100);
    ASSERT_EQ(update.status, 0) << update.out << update.err;
    ASSERT_TRUE(update.out.find("source text") != std::string::npos) << update.out;

    const std::string text = ReadFile(ts);
    RemoveTree(folder);
    const std::regex message(R"re(<source>([^<]*)</source>\s*(<comment>[^<]*</comment>\s*)?)re"
                             R"re(<translation( type="(\w+)")?>([^<]*)</translation>)re");
    std::vector<std::string> untranslated;
    int messages = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), message);
         it != std::sregex_iterator(); ++it) {
        ++messages;
        const std::string type = (*it)[4];
        if (!type.empty() || (*it)[5].length() == 0) {
            untranslated.push_back((*it)[1].str() + (type.empty() ? "" : " (" + type + ")"));
        }
    }
    // Counts have a form for one and for more; each must be there.
    const std::regex numerus(R"re(<message numerus="yes">\s*<source>([^<]*)</source>\s*)re"
                             R"re((<comment>[^<]*</comment>\s*)?<translation( type="(\w+)")?>)re"
                             R"re(\s*<numerusform>([^<]*)</numerusform>\s*)re"
                             R"re(<numerusform>([^<]*)</numerusform>\s*</translation>)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), numerus);
         it != std::sregex_iterator(); ++it) {
        ++messages;
        const std::string type = (*it)[4];
        if (!type.empty() || (*it)[5].length() == 0 || (*it)[6].length() == 0) {
            untranslated.push_back((*it)[1].str() + (type.empty() ? "" : " (" + type + ")"));
        }
    }
    // Every entry was read by one of the two patterns.
    const std::regex entry("<message");
    const auto entries = static_cast<int>(std::distance(
        std::sregex_iterator(text.begin(), text.end(), entry), std::sregex_iterator()));
    EXPECT_EQ(messages, entries);
    EXPECT_GT(messages, 0) << text.substr(0, 400);
    // The sources' texts that have no English, or English whose text is gone:
    // run `cmake --build <build> --target korvel_lupdate` and translate them.
    EXPECT_EQ(untranslated, std::vector<std::string>{});
}

}  // namespace

}  // namespace korvel::test
