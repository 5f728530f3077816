#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings/AppFolders.h"
#include "core/settings/SettingsFile.h"
#include "tests/support/ChildProcess.h"

using namespace korvel::core;
namespace test = korvel::test;

// A portable copy keeps its files beside the executable; a copy in a folder
// that cannot be written uses the per-user folders, made when missing.
TEST(AppFoldersTest, BesideTheExecutableWhenWritableElsePerUser) {
    const std::string home = test::MakeTempDir("korvel-folders");
    const std::string beside = home + "/bin";
    std::filesystem::create_directory(beside);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    // A folder that does not exist cannot be written, whoever runs the test.
    const std::string installed = home + "/missing/bin/";

    EXPECT_EQ(SettingsFolder(beside), beside + "/");
    EXPECT_EQ(DataFolder(beside + "/"), beside + "/");
    EXPECT_EQ(SettingsFolder(installed), home + "/config/Korvel/");
    EXPECT_EQ(DataFolder(installed), home + "/data/Korvel/");
    EXPECT_EQ(UserDataFolder(), home + "/data/Korvel/");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/config/Korvel"));
    EXPECT_TRUE(std::filesystem::is_directory(home + "/data/Korvel"));

    ::unsetenv("XDG_CONFIG_HOME");
    const char* realHome = std::getenv("HOME");
    const std::string savedHome = realHome != nullptr ? realHome : "";
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(SettingsFolder(installed), home + "/.config/Korvel/");
    ::setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    test::RemoveTree(home);
}

// Where a first start saves pictures. An installed copy (no folder of its
// own) saves into the user's pictures folder as xdg-user-dirs names it; a
// portable copy keeps its Downloads beside itself; a SaveDirectory already
// set is kept, whatever it is.
TEST(AppFoldersTest, TheFirstStartSavesIntoThePicturesFolderUnlessPortableOrAlreadySet) {
    struct Case {
        const char* name;
        const char* userDirs;  // the user-dirs.dirs file; nullptr: none
        const char* setting;   // SaveDirectory before the start; nullptr: none
        bool portable;
        std::string expected;  // relative to the home folder, or absolute
    };
    const std::vector<Case> cases = {
        {"no user-dirs file", nullptr, nullptr, false, "Pictures/Korvel"},
        {"user-dirs with $HOME/Bilder",
         "# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         nullptr, false, "Bilder/Korvel"},
        {"user-dirs with an absolute folder, quote escaped",
         "XDG_PICTURES_DIR=\"/srv/the \\\"photos\\\"/\"\n", nullptr, false,
         "/srv/the \"photos\"/Korvel"},
        {"user-dirs without a pictures entry", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", nullptr, false,
         "Pictures/Korvel"},
        {"a setting present", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/data/mine", false,
         "/data/mine"},
        {"an empty setting", nullptr, "", false, "Pictures/Korvel"},
        {"portable copy", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr, true, "bin/Downloads"},
    };
    const char* realHome = std::getenv("HOME");
    const std::string savedHome = realHome != nullptr ? realHome : "";
    for (const Case& c : cases) {
        const std::string home = test::MakeTempDir("korvel-pictures");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        std::filesystem::create_directories(home + "/.config/Korvel");
        std::filesystem::create_directories(home + "/bin");
        if (c.userDirs != nullptr) {
            test::WriteFile(home + "/.config/user-dirs.dirs", c.userDirs);
        }
        SettingsFile settings(home + "/.config/Korvel/");
        if (c.setting != nullptr) {
            settings.WriteString("Config", "SaveDirectory", c.setting);
        }
        const std::string own = c.portable ? home + "/bin/" : "";
        const std::string expected = c.expected[0] == '/' ? c.expected : home + "/" + c.expected;

        EXPECT_EQ(SetDefaultSaveDirectory(settings, DefaultSaveFolder(own)), expected) << c.name;
        EXPECT_EQ(settings.ReadString("Config", "SaveDirectory", "-"), expected) << c.name;
        const bool written = c.setting == nullptr || c.setting[0] == '\0';
        EXPECT_EQ(std::filesystem::is_directory(expected), written) << c.name;
        // The hidden data folder is not where pictures go.
        EXPECT_FALSE(std::filesystem::exists(home + "/.local/share/Korvel/Downloads")) << c.name;
        test::RemoveTree(home);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(AppFoldersTest, ExecutableFolderHoldsThisTest) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "core_tests"));
}
