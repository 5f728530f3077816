#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/IntegerText.h"
#include "core/SettingsFile.h"
#include "core/SettingsWriteError.h"
#include "tests/support/ChildProcess.h"

using korvel::core::ReadIntegerText;
using korvel::core::Settings;
using korvel::core::SettingsFile;
using korvel::core::SettingsWriteError;
namespace test = korvel::test;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::MakeTempDir("korvel-settings"); }
    void TearDown() override { test::RemoveTree(folder_); }
    std::string IniPath() const { return folder_ + "/Config.ini"; }

    std::string folder_;
};

struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // nothing: no settings file at all
    const char* key;
    std::string text;  // ReadString with the fallback "?"
    int integer;       // ReadInteger with the fallback -1
};

}  // namespace

TEST_F(SettingsFileTest, ReadsByTheSettingsRules) {
    const ReadCase cases[] = {
        {"missing file", std::nullopt, "Level", "?", -1},
        {"missing key", "[Config]\nurl=x\n", "Level", "?", -1},
        {"section in capitals", "[CONFIG]\nLevel=2\n", "Level", "2", 2},
        {"section as start-up writes it", "[config]\r\nLevel=4\r\n", "Level", "4", 4},
        {"key in other case", "[Config]\nLEVEL=5\n", "Level", "5", 5},
        {"hexadecimal", "[Config]\nImgSize=0x10\n", "ImgSize", "0x10", 16},
        {"empty folder", "[Config]\nSaveDirectory=\n", "SaveDirectory", "", -1},
        {"level zero", "[Config]\nLevel=0\n", "Level", "0", 0},
        {"negative level", "[Config]\nLevel=-3\n", "Level", "-3", -3},
        {"not a number", "[Config]\nLevel=three\n", "Level", "three", -1},
        {"other section", "[Other]\nLevel=2\n", "Level", "?", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(IniPath());
        if (c.file) {
            test::WriteFile(IniPath(), *c.file);
        }
        SettingsFile settings(folder_);
        EXPECT_EQ(settings.ReadString(Settings::kSection, c.key, "?"), c.text);
        EXPECT_EQ(settings.ReadInteger(Settings::kSection, c.key, -1), c.integer);
    }
}

TEST(IntegerTextTest, DecimalOrZeroXHexadecimalElseTheFallback) {
    const std::pair<const char*, int> cases[] = {
        {"12", 12},
        {"+7", 7},
        {"-7", -7},
        {"0x10", 16},
        {"0X1f", 31},
        {"0x7FFFFFFF", 2147483647},
        {"0x", -1},
        {"0xG", -1},
        {"0x-1", -1},
        {"", -1},
        {"abc", -1},
        {"5 ", -1},
        {"1e3", -1},
        {"--5", -1},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"-2147483648", -2147483647 - 1},
        {"0x100000000", -1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ReadIntegerText(text, -1), expected) << '"' << text << '"';
    }
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheFileWithTheNamedSection) {
    SettingsFile settings(folder_);
    settings.WriteString("config", Settings::kSaveDirectory, "/srv/pictures");
    EXPECT_EQ(test::ReadFile(IniPath()), "[config]\nSaveDirectory=/srv/pictures\n");
    // Readers that name it "Config" find the same section.
    EXPECT_EQ(settings.ReadString(Settings::kSection, Settings::kSaveDirectory, ""),
              "/srv/pictures");
}

TEST_F(SettingsFileTest, WritesGoIntoTheExistingSectionWhateverItsCase) {
    test::WriteFile(IniPath(), "[CONFIG]\nLevel=2\n");
    SettingsFile settings(folder_);
    settings.WriteString(Settings::kSection, Settings::kImgSize, "5");
    settings.WriteString(Settings::kSection, "level", "3");
    EXPECT_EQ(test::ReadFile(IniPath()), "[CONFIG]\nLevel=3\nImgSize=5\n");
}

TEST_F(SettingsFileTest, EveryWriteIsOnDiskAtOnceAndLeavesNoTemporaryFile) {
    SettingsFile writer(folder_);
    SettingsFile reader(folder_);
    writer.WriteString(Settings::kSection, Settings::kUrl, "http://a/");
    EXPECT_EQ(reader.ReadString(Settings::kSection, Settings::kUrl, ""), "http://a/");
    writer.WriteString(Settings::kSection, Settings::kUrl, "http://b/");
    EXPECT_EQ(reader.ReadString(Settings::kSection, Settings::kUrl, ""), "http://b/");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsFileTest, ValuesReadAsAtMost2047Characters) {
    SettingsFile settings(folder_);
    settings.WriteString(Settings::kSection, Settings::kUrl, std::string(3000, 'u'));
    EXPECT_EQ(settings.ReadString(Settings::kSection, Settings::kUrl, ""), std::string(2047, 'u'));
}

TEST_F(SettingsFileTest, RefusedWriteRaisesUnableToWriteWithThePath) {
    // A folder below a plain file cannot exist, whoever runs the test.
    test::WriteFile(folder_ + "/plain", "x");
    const std::string folder = folder_ + "/plain/sub";
    SettingsFile settings(folder);
    try {
        settings.WriteString(Settings::kSection, Settings::kLevel, "2");
        FAIL() << "the write was not refused";
    } catch (const SettingsWriteError& error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + folder + "/Config.ini").c_str());
        EXPECT_FALSE(error.Cause().empty());
    }
    // A settings file that is a folder refuses the write too.
    std::filesystem::create_directory(IniPath());
    SettingsFile blocked(folder_);
    EXPECT_THROW(blocked.WriteString(Settings::kSection, Settings::kLevel, "2"),
                 SettingsWriteError);
}
