/*
 * Tests how SettingsFile reads and writes Config.ini in a folder of its own, and how
 * ReadIntegerText turns text into an int. Each fixture test gets a fresh temporary folder and
 * removes it afterwards, so no test sees another's file. Reads are checked from tables of file
 * contents against a string fallback "?" and an integer fallback -1. Writes are checked on the
 * exact bytes left on disk: edits in place, line ends, file modes, links, and refused writes.
 * Refusals raise SettingsWriteError, and odd files are reported once through the message hook.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/IntegerText.h"
#include "core/settings/SettingsFile.h"
#include "core/settings/SettingsWriteError.h"
#include "tests/support/ChildProcess.h"

using korvel::core::ReadIntegerText;
using korvel::core::Settings;
using korvel::core::SettingsFile;
using korvel::core::SettingsWriteError;
namespace test = korvel::test;

namespace {

// Every SettingsFile in these tests is built over folder_, and IniPath is the file it reads and
// writes there.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::MakeTempDir("korvel-settings"); }
    void TearDown() override { test::RemoveTree(folder_); }
    std::string IniPath() const { return folder_ + "/Config.ini"; }

    std::string folder_;
};

// One read case: a missing or present file and the key to look up, with what both read calls must
// return.
struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // nothing: no settings file at all
    const char* key;
    std::string text;  // ReadString with the fallback "?"
    int integer;       // ReadInteger with the fallback -1
};

}  // namespace

// A present but empty value reads as "" rather than "?", but as an integer it falls back to -1.
// Hexadecimal text reads back unchanged as a string ("0x10") and as 16 as an integer.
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
        // The previous case's file is removed first, so the "missing file" case really finds none.
        std::filesystem::remove(IniPath());
        if (c.file) {
            test::WriteFile(IniPath(), *c.file);
        }
        // A new object for each case, so nothing read in an earlier case can carry over.
        SettingsFile settings(folder_);
        EXPECT_EQ(settings.ReadString(Settings::kSection, c.key, "?"), c.text);
        EXPECT_EQ(settings.ReadInteger(Settings::kSection, c.key, -1), c.integer);
    }
}

// The whole text must be an optional sign and decimal digits, or 0x/0X and hex digits; anything
// else, or a value outside int, gives the fallback. "2147483648" is one past the int maximum, so
// it gives -1. The minimum is written as -2147483647 - 1 because 2147483648 alone is not an int
// literal.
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

// The section is written with the case it was given ("config"), with LF line ends, and a read
// through kSection still finds it.
TEST_F(SettingsFileTest, FirstWriteCreatesTheFileWithTheNamedSection) {
    SettingsFile settings(folder_);
    settings.WriteString("config", Settings::kSaveDirectory, "/srv/pictures");
    EXPECT_EQ(test::ReadFile(IniPath()), "[config]\nSaveDirectory=/srv/pictures\n");
    // Readers that name it "Config" find the same section.
    EXPECT_EQ(settings.ReadString(Settings::kSection, Settings::kSaveDirectory, ""),
              "/srv/pictures");
}

// "level" replaces the existing "Level" line but keeps the file's spelling of the key. The new
// ImgSize line goes after the section's last key.
TEST_F(SettingsFileTest, WritesGoIntoTheExistingSectionWhateverItsCase) {
    test::WriteFile(IniPath(), "[CONFIG]\nLevel=2\n");
    SettingsFile settings(folder_);
    settings.WriteString(Settings::kSection, Settings::kImgSize, "5");
    settings.WriteString(Settings::kSection, "level", "3");
    EXPECT_EQ(test::ReadFile(IniPath()), "[CONFIG]\nLevel=3\nImgSize=5\n");
}

// Two objects on one folder: the reader sees each of the writer's values at once. Exactly one
// entry in the folder afterwards shows that no temporary file is left behind.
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

// 3000 characters are written, but only the first 2047 come back.
TEST_F(SettingsFileTest, ValuesReadAsAtMost2047Characters) {
    SettingsFile settings(folder_);
    settings.WriteString(Settings::kSection, Settings::kUrl, std::string(3000, 'u'));
    EXPECT_EQ(settings.ReadString(Settings::kSection, Settings::kUrl, ""), std::string(2047, 'u'));
}

// The message names the full path of the file it could not write, and Cause carries the underlying
// reason.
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
    // A folder at the settings path also makes the write fail.
    SettingsFile blocked(folder_);
    EXPECT_THROW(blocked.WriteString(Settings::kSection, Settings::kLevel, "2"),
                 SettingsWriteError);
}

// --- files that are not a small regular file ----------------------------------

struct OddFileCase {
    // Builds the odd entry at the path given; problem is the phrase the message must contain right
    // after that path.
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* problem;  // what the message says of the file
};

// Each case gets a subfolder named by its index (&c - cases, 0 to 3), so the cases never meet.
// Both reads give the fallbacks, yet only one message is reported. The two-second bound checks
// that reading neither waits on the fifo nor reads /dev/zero without end.
TEST_F(SettingsFileTest, OddFilesAreReportedOnceAndReadAsDefaults) {
    const OddFileCase cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         "is not a regular file"},
        {"link to /dev/zero",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "is not a regular file"},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "is not a regular file"},
        {"larger than 1 MiB",
         [](const std::string& path) {
             // A valid Level=2 sits at the top, but a comment line of 1 MiB pushes the file over
             // the limit, so Level still reads as the fallback.
             test::WriteFile(path, "[Config]\nLevel=2\n;" + std::string(1024 * 1024, 'x') + "\n");
         },
         "is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index turns into the folder name, e.g. "0" for the fifo.
        const std::string folder = folder_ + "/" + std::to_string(&c - cases);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/Config.ini";
        c.make(path);
        SettingsFile settings(folder);
        std::vector<std::string> messages;
        settings.SetMessageHook([&](const std::string& text) { messages.push_back(text); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(settings.ReadString(Settings::kSection, Settings::kLevel, "?"), "?");
        EXPECT_EQ(settings.ReadInteger(Settings::kSection, Settings::kLevel, -1), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(path + " " + c.problem), std::string::npos) << messages[0];
        // Nor is such a file replaced by a write.
        EXPECT_THROW(settings.WriteString(Settings::kSection, Settings::kLevel, "3"),
                     SettingsWriteError);
        // symlink_status checks the entry itself, so the link stays a link. Only the large file is
        // still a regular file after the refused write.
        EXPECT_EQ(
            std::filesystem::symlink_status(path).type() == std::filesystem::file_type::regular,
            std::string(c.name) == "larger than 1 MiB");
    }
}

// --- writes ---------------------------------------------------------------------

TEST_F(SettingsFileTest, ReadOnlyFileIsRefusedAndKept) {
    // Mode 0444: no one may write, the owner included.
    test::WriteFile(IniPath(), "[Config]\nLevel=2\n");
    std::filesystem::permissions(IniPath(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    SettingsFile settings(folder_);
    try {
        settings.WriteString(Settings::kSection, Settings::kLevel, "3");
        FAIL() << "the read-only file was written";
    } catch (const SettingsWriteError& error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + IniPath()).c_str());
    }
    EXPECT_EQ(test::ReadFile(IniPath()), "[Config]\nLevel=2\n");
    // Both the contents and the 0444 mode survive the refused write.
    EXPECT_EQ(std::filesystem::status(IniPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0444));
}

// Rewriting an existing file keeps its mode for each of 0600, 0640 and 0664.
TEST_F(SettingsFileTest, WritesKeepTheModeOrFollowTheUmask) {
    using std::filesystem::perms;
    for (const perms mode : {perms(0600), perms(0640), perms(0664)}) {
        test::WriteFile(IniPath(), "[Config]\nurl=x\n");
        std::filesystem::permissions(IniPath(), mode);
        SettingsFile(folder_).WriteString(Settings::kSection, Settings::kUrl, "y");
        EXPECT_EQ(std::filesystem::status(IniPath()).permissions() & perms::all, mode);
    }
    std::filesystem::remove(IniPath());
    // A new file follows the umask: 0666 with 027 cleared gives 0640. The old umask is put back
    // right away so later tests are unaffected.
    const mode_t before = ::umask(027);
    SettingsFile(folder_).WriteString(Settings::kSection, Settings::kUrl, "y");
    ::umask(before);
    EXPECT_EQ(std::filesystem::status(IniPath()).permissions() & perms::all, perms(0640));
}

// A relative link in app points into real. The write changes the target's contents and leaves the
// link in place.
TEST_F(SettingsFileTest, WritesFollowASymbolicLinkAndKeepIt) {
    std::filesystem::create_directory(folder_ + "/real");
    test::WriteFile(folder_ + "/real/settings.ini", "[Config]\nLevel=2\n");
    std::filesystem::create_directory(folder_ + "/app");
    std::filesystem::create_symlink("../real/settings.ini", folder_ + "/app/Config.ini");
    SettingsFile settings(folder_ + "/app");
    settings.WriteString(Settings::kSection, Settings::kLevel, "4");
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "/app/Config.ini"));
    EXPECT_EQ(test::ReadFile(folder_ + "/real/settings.ini"), "[Config]\nLevel=4\n");
    EXPECT_EQ(settings.ReadString(Settings::kSection, Settings::kLevel, ""), "4");
}

// One edit: the file before, the key and value written, and the exact file expected after.
struct EditCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

// Config holds Level twice ("Level=2" and "level = 5"). Only the later line is rewritten, as
// "level=7", so spaces around '=' are dropped. Comments, the stray "just some words" and the Other
// section stay byte for byte. A CRLF file keeps CRLF, a missing final line end is added, and a
// missing section is appended after a blank line. The size 28 keeps the NUL and the bytes after it
// in the strings. With the section twice, the first one holding the key is the one edited.
TEST_F(SettingsFileTest, WritesChangeOnlyTheLineOfTheKey) {
    const std::string handWritten =
        "; written by hand\n"
        "[Config]\n"
        "# where pictures go\n"
        "SaveDirectory = /old\n"
        "  Level=2\n"
        "just some words\n"
        "  level = 5\n"
        "[Other]\n"
        "Level=9\n";
    const EditCase cases[] = {
        {"the last duplicate is the one read and written", handWritten, "Level", "7",
         "; written by hand\n[Config]\n# where pictures go\nSaveDirectory = /old\n  Level=2\n"
         "just some words\n  level=7\n[Other]\nLevel=9\n"},
        {"a new key follows the section's last key", handWritten, "ImgSize", "3",
         "; written by hand\n[Config]\n# where pictures go\nSaveDirectory = /old\n  Level=2\n"
         "just some words\n  level = 5\nImgSize=3\n[Other]\nLevel=9\n"},
        {"line ends of the file", "[config]\r\nLevel=2\r\n", "url", "http://a/",
         "[config]\r\nLevel=2\r\nurl=http://a/\r\n"},
        {"no line end at the end", "[Config]\nLevel=2", "ImgSize", "4",
         "[Config]\nLevel=2\nImgSize=4\n"},
        {"a missing section is added", "[Other]\na=1\n", "Level", "3",
         "[Other]\na=1\n\n[Config]\nLevel=3\n"},
        {"bytes after a NUL stay", std::string("[Config]\nLevel=2\n\0[Other]\nx=1\n", 28), "Level",
         "3", std::string("[Config]\nLevel=3\n\0[Other]\nx=1\n", 28)},
        {"duplicate sections", "[Config]\nLevel=1\n[X]\n[CONFIG]\nurl=u\n", "Level", "2",
         "[Config]\nLevel=2\n[X]\n[CONFIG]\nurl=u\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(IniPath(), c.before);
        SettingsFile settings(folder_);
        settings.WriteString(Settings::kSection, c.key, c.value);
        EXPECT_EQ(test::ReadFile(IniPath()), c.after);
        // Each written value reads back through the same object.
        EXPECT_EQ(settings.ReadString(Settings::kSection, c.key, "?"), c.value);
    }
}

// A value with a line break would add lines of its own to the file, so the write throws and the
// file keeps its earlier bytes.
TEST_F(SettingsFileTest, ValueWithALineBreakIsRefused) {
    test::WriteFile(IniPath(), "[Config]\nurl=a\n");
    SettingsFile settings(folder_);
    EXPECT_THROW(settings.WriteString(Settings::kSection, Settings::kUrl, "b\n[Config]\nLevel=9"),
                 SettingsWriteError);
    EXPECT_EQ(test::ReadFile(IniPath()), "[Config]\nurl=a\n");
}
