#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/AppFolders.h"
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

TEST(AppFoldersTest, ExecutableFolderHoldsThisTest) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "core_tests"));
}
