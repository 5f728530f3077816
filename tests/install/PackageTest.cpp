// The Debian packages that cpack makes from this build, looked at from
// outside: korvel-cli in a package of its own that needs no Qt, korvel
// depending on it, and lintian finding no error or warning in either.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "InstallPaths.h"
#include "tests/install/Command.h"
#include "tests/support/ChildProcess.h"

namespace korvel::test {

namespace {

namespace fs = std::filesystem;

class PackageTest : public ::testing::Test {
protected:
    // One cpack run for every test of the suite.
    static void SetUpTestSuite() {
        folder_ = MakeTempDir("korvel-package");
        made_ = RunCommand(
            {paths::kCpack, "--config", std::string(paths::kBuildDir) + "/CPackConfig.cmake", "-G",
             "DEB", "-B", folder_},
            {}, 600);
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("korvel-cli_", 0) == 0 && entry.path().extension() == ".deb") {
                cli_ = entry.path().string();
            } else if (name.rfind("korvel_", 0) == 0 && entry.path().extension() == ".deb") {
                gui_ = entry.path().string();
            }
        }
    }
    static void TearDownTestSuite() { RemoveTree(folder_); }

    void SetUp() override {
        ASSERT_EQ(made_.status, 0) << made_.out << made_.err;
        ASSERT_FALSE(cli_.empty()) << made_.out;
        ASSERT_FALSE(gui_.empty()) << made_.out;
    }

    static std::string Field(const std::string& deb, const std::string& field) {
        const CommandResult result = RunCommand({"dpkg-deb", "--field", deb, field});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
    // The files of a package, as "usr/bin/korvel-cli".
    static std::set<std::string> Files(const std::string& deb) {
        const CommandResult list = RunCommand({"dpkg-deb", "--contents", deb});
        EXPECT_EQ(list.status, 0) << list.err;
        std::set<std::string> files;
        for (const std::string& line : Lines(list.out)) {
            const std::size_t path = line.find("./");
            if (line.rfind("-", 0) == 0 && path != std::string::npos) {
                files.insert(line.substr(path + 2));
            }
        }
        return files;
    }

    static inline std::string folder_;
    static inline CommandResult made_;
    static inline std::string cli_;
    static inline std::string gui_;
};

TEST_F(PackageTest, KorvelCliIsAPackageOfItsOwnWithoutQtAndKorvelDependsOnIt) {
    const std::string version = paths::kVersion;
    EXPECT_EQ(Field(cli_, "Package"), "korvel-cli\n");
    EXPECT_EQ(Field(gui_, "Package"), "korvel\n");
    const std::string cliDepends = Field(cli_, "Depends");
    EXPECT_NE(cliDepends.find("libcurl"), std::string::npos) << cliDepends;
    EXPECT_EQ(cliDepends.find("qt"), std::string::npos) << cliDepends;
    EXPECT_NE(Field(gui_, "Depends").find("korvel-cli (= " + version + ")"), std::string::npos);

    // The program itself links no Qt library.
    const std::string unpacked = folder_ + "/cli";
    ASSERT_EQ(RunCommand({"dpkg-deb", "--extract", cli_, unpacked}).status, 0);
    const CommandResult needed =
        RunCommand({"readelf", "--dynamic", unpacked + "/usr/bin/korvel-cli"});
    ASSERT_EQ(needed.status, 0) << needed.err;
    EXPECT_NE(needed.out.find("libcurl"), std::string::npos) << needed.out;
    EXPECT_EQ(needed.out.find("libQt"), std::string::npos) << needed.out;

    const std::set<std::string> cliFiles = Files(cli_);
    for (const char* file :
         {"usr/bin/korvel-cli", "usr/share/man/man1/korvel-cli.1.gz",
          "usr/share/bash-completion/completions/korvel-cli",
          "usr/share/zsh/vendor-completions/_korvel-cli",
          "usr/share/fish/vendor_completions.d/korvel-cli.fish",
          "usr/share/doc/korvel-cli/copyright", "usr/share/doc/korvel-cli/changelog.gz"}) {
        EXPECT_EQ(cliFiles.count(file), 1u) << file;
    }
    const std::set<std::string> guiFiles = Files(gui_);
    for (const char* file :
         {"usr/bin/korvel", "usr/share/man/man1/korvel.1.gz", "usr/share/doc/korvel/copyright",
          "usr/share/doc/korvel/changelog.gz", "usr/share/applications/korvel.desktop"}) {
        EXPECT_EQ(guiFiles.count(file), 1u) << file;
    }
    // No file in both: the two install side by side.
    std::vector<std::string> shared;
    std::set_intersection(cliFiles.begin(), cliFiles.end(), guiFiles.begin(), guiFiles.end(),
                          std::back_inserter(shared));
    EXPECT_EQ(shared, std::vector<std::string>{});
}

TEST_F(PackageTest, LintianFindsNoErrorOrWarning) {
    for (const std::string& deb : {cli_, gui_}) {
        SCOPED_TRACE(deb);
        const CommandResult lintian =
            RunCommand({"lintian", "--no-tag-display-limit", deb}, {}, 300);
        EXPECT_NE(lintian.status, 127) << "lintian is not installed (scripts/setup-deps.sh)";
        std::vector<std::string> tags;
        for (const std::string& line : Lines(lintian.out)) {
            if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) {
                tags.push_back(line);
            }
        }
        EXPECT_EQ(tags, std::vector<std::string>{}) << lintian.out << lintian.err;
        EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    }
}

}  // namespace

}  // namespace korvel::test
