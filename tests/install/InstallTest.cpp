#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "InstallPaths.h"
#include "tests/install/Command.h"
#include "tests/support/ChildProcess.h"

namespace korvel::test {

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The width and height that a PNG file's header announces; 0 when the file
// is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    const auto number = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            value = value * 256 + static_cast<unsigned char>(bytes[i]);
        }
        return value;
    };
    return {number(16), number(20)};
}

// The build installed into a fresh prefix, with a home of its own for the
// installed programs' per-user folders.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDir("korvel-install") + "/";
        prefix_ = root_ + "usr/";
        const CommandResult install = RunCommand(
            {paths::kCmake, "--install", paths::kBuildDir, "--prefix", prefix_}, {}, 100);
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        fs::create_directories(root_ + "home");
    }
    void TearDown() override { RemoveTree(root_); }

    // The environment of a user of the installed copy: its own home and
    // per-user folders, no display unless asked for, the installed bin/ first.
    std::map<std::string, std::string> UserEnvironment(const std::string& platform = "") const {
        return {{"HOME", root_ + "home"},
                {"XDG_CONFIG_HOME", root_ + "home/.config"},
                {"XDG_DATA_HOME", root_ + "home/.local/share"},
                {"XDG_RUNTIME_DIR", ""},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"QT_QPA_PLATFORM", platform},
                {"PATH", prefix_ + "bin:/usr/bin:/bin"}};
    }
    std::string Installed(const std::string& relative) const { return prefix_ + relative; }

    std::string root_;
    std::string prefix_;  // ends with "/"
};

TEST_F(InstalledTree, HoldsTheProgramsHelpPagesTranslationDesktopEntryIconsAndManual) {
    for (const char* program : {"bin/korvel", "bin/korvel-cli"}) {
        struct stat info {};
        ASSERT_EQ(::stat(Installed(program).c_str(), &info), 0) << program;
        EXPECT_TRUE(S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH) != 0) << program;
    }
    for (const char* file :
         {"share/korvel/help/index.html", "share/korvel/help/index.en.html",
          "share/korvel/translations/korvel_en.qm", "share/applications/korvel.desktop",
          "share/icons/hicolor/scalable/apps/korvel.svg", "share/man/man1/korvel-cli.1.gz",
          "share/man/man1/korvel.1.gz", "share/bash-completion/completions/korvel-cli",
          "share/zsh/vendor-completions/_korvel-cli",
          "share/fish/vendor_completions.d/korvel-cli.fish", "share/doc/korvel-cli/copyright",
          "share/doc/korvel-cli/changelog.gz"}) {
        EXPECT_GT(fs::exists(Installed(file)) ? fs::file_size(Installed(file)) : 0u, 0u) << file;
    }
    EXPECT_TRUE(Contains(ReadFile(Installed("share/korvel/help/index.en.html")), "lang=\"en\""));
    EXPECT_TRUE(
        Contains(ReadFile(Installed("share/icons/hicolor/scalable/apps/korvel.svg")), "<svg"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(Installed("share/icons/hicolor/" + name + "/apps/korvel.png")),
                  std::make_pair(size, size))
            << name;
    }
    // Nothing of the build or the tests comes along.
    std::vector<std::string> unexpected;
    for (const auto& entry : fs::recursive_directory_iterator(prefix_)) {
        const std::string path = entry.path().string().substr(prefix_.size());
        if (entry.is_regular_file() && path.rfind("bin/", 0) != 0 && path.rfind("share/", 0) != 0) {
            unexpected.push_back(path);
        }
    }
    EXPECT_EQ(unexpected, std::vector<std::string>{});
}

TEST_F(InstalledTree, TheDesktopEntryIsValidAndNamesTheInstalledProgramAndIcon) {
    const std::string entry = Installed("share/applications/korvel.desktop");
    const CommandResult check = RunCommand({"desktop-file-validate", entry});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
    const std::string text = ReadFile(entry);
    EXPECT_TRUE(Contains(text, "\nExec=korvel\n")) << text;
    EXPECT_TRUE(Contains(text, "\nIcon=korvel\n")) << text;
    EXPECT_TRUE(Contains(text, "\nExec=korvel --lang en\n")) << text;
}

TEST_F(InstalledTree, KorvelCliAnswersVersionAndHelpInGnuFormAndHasItsManualPage) {
    const std::string cli = Installed("bin/korvel-cli");
    const CommandResult version = RunCommand({cli, "--version"}, UserEnvironment());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    const auto versionLines = Lines(version.out);
    ASSERT_GE(versionLines.size(), 2u) << version.out;
    EXPECT_EQ(versionLines[0], std::string("korvel-cli (Korvel) ") + paths::kVersion);
    EXPECT_EQ(versionLines[1].rfind("Copyright (C) ", 0), 0u) << versionLines[1];

    const CommandResult help = RunCommand({cli, "--help"}, UserEnvironment());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: korvel-cli scan [OPTIONS] URL\n", 0), 0u) << help.out;
    // Every option of every command is listed, each with its description:
    // "  --name [VALUE]" and, after two blanks or more, the words.
    const std::regex kOptionWithDescription(R"(  --[a-z-]+( \S+)?  +\S.*)");
    for (const char* command : {"scan", "fetch"}) {
        const CommandResult own = RunCommand({cli, command, "--help"}, UserEnvironment());
        EXPECT_EQ(own.status, 0) << command;
        int options = 0;
        for (const std::string& line : Lines(own.out)) {
            if (line.rfind("  --", 0) != 0) {
                continue;
            }
            ++options;
            EXPECT_TRUE(std::regex_match(line, kOptionWithDescription)) << line;
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            EXPECT_TRUE(Contains(help.out, "  " + name + " ")) << command << " " << name;
        }
        EXPECT_GT(options, 0) << command;
    }

    const CommandResult manual =
        RunCommand({"sh", "-c", "gzip -dc \"$0\"", Installed("share/man/man1/korvel-cli.1.gz")});
    ASSERT_EQ(manual.status, 0) << manual.err;
    EXPECT_TRUE(Contains(manual.out, ".TH KORVEL-CLI \"1\"")) << manual.out.substr(0, 200);
    for (const char* part : {"\\-\\-parallel", "\\-\\-cacert", "EXAMPLES", "EXIT STATUS",
                             ".\\\" SPDX-License-Identifier: MIT\n", "License MIT"}) {
        EXPECT_TRUE(Contains(manual.out, part)) << part;
    }
}

// Both programs say their licence; the files the build writes say it as an
// SPDX line, and the copyright file is Debian's machine-readable one.
TEST_F(InstalledTree, SaysTheMitLicenceInVersionTextsAndTheFilesItWrites) {
    for (const char* program : {"korvel", "korvel-cli"}) {
        const CommandResult version =
            RunCommand({Installed(std::string("bin/") + program), "--version"}, UserEnvironment());
        EXPECT_EQ(version.status, 0) << program;
        const auto lines = Lines(version.out);
        ASSERT_GE(lines.size(), 3u) << version.out;
        EXPECT_EQ(lines[0], std::string(program) + " (Korvel) " + paths::kVersion);
        EXPECT_EQ(lines[1], "Copyright (C) 2026 The Korvel developers.");
        EXPECT_EQ(lines[2], "License MIT: <https://opensource.org/licenses/MIT>.");
    }
    EXPECT_EQ(ReadFile(Installed("share/applications/korvel.desktop"))
                  .rfind("# SPDX-License-Identifier: MIT\n", 0),
              0u);
    const std::string copyright = ReadFile(Installed("share/doc/korvel/copyright"));
    for (const char* part :
         {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n",
          "\nUpstream-Contact: The Korvel developers <korvel@users.noreply.github.com>\n",
          "\nSource: https://github.com/korvel-app/korvel\n", "\nFiles: *\n",
          "\nCopyright: 2026 The Korvel developers\nLicense: MIT\n\nLicense: MIT\n Permission",
          "\n .\n THE SOFTWARE IS PROVIDED \"AS IS\"", "\n SOFTWARE.\n"}) {
        EXPECT_TRUE(Contains(copyright, part)) << part << "\n" << copyright;
    }
    EXPECT_FALSE(Contains(copyright, "example.org"));
}

// --help answers in the interface's language, so it shows that the installed
// korvel found its translation, and names the help page it opens.
TEST_F(InstalledTree, KorvelFindsItsTranslationAndHelpPagesAndReadsTheUsersSettings) {
    struct Case {
        std::vector<std::string> arguments;
        std::string storedLanguage;  // Language= in the user's Config.ini; "" for none
        std::string firstLine;
        std::string helpPage;
    };
    const std::vector<Case> cases = {
        {{"--help"}, "", "用法：korvel [--lang en|zh]", "index.html"},
        {{"--lang", "en", "--help"}, "", "Usage: korvel [--lang en|zh]", "index.en.html"},
        {{"--help"}, "en", "Usage: korvel [--lang en|zh]", "index.en.html"},
        {{"--lang=zh", "--help"}, "en", "用法：korvel [--lang en|zh]", "index.html"},
    };
    const std::string config = root_ + "home/.config/Korvel/Config.ini";
    fs::create_directories(root_ + "home/.config/Korvel");
    for (const Case& c : cases) {
        WriteFile(config,
                  c.storedLanguage.empty() ? "" : "[Config]\nLanguage=" + c.storedLanguage + "\n");
        std::vector<std::string> argv = {Installed("bin/korvel")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult help = RunCommand(argv, UserEnvironment());
        const std::string label = c.arguments.front() + " stored " + c.storedLanguage;
        EXPECT_EQ(help.status, 0) << label << help.err;
        EXPECT_EQ(help.err, "") << label;
        const auto lines = Lines(help.out);
        ASSERT_FALSE(lines.empty()) << label;
        EXPECT_EQ(lines[0], c.firstLine) << label;
        const std::string page = prefix_ + "share/korvel/help/" + c.helpPage;
        EXPECT_TRUE(Contains(help.out, "：" + page + "\n") ||
                    Contains(help.out, ": " + page + "\n"))
            << label << "\n"
            << help.out;
    }
    // The bin/ folder is writable here, yet nothing is written beside it.
    EXPECT_FALSE(fs::exists(Installed("bin/Config.ini")));
}

// No X or Wayland display, also when the X platform is asked for by name.
TEST_F(InstalledTree, KorvelWithoutADisplaySaysHowToUseKorvelCliInstead) {
    for (const char* platform : {"", "xcb"}) {
        const CommandResult run = RunCommand({Installed("bin/korvel")}, UserEnvironment(platform));
        EXPECT_EQ(run.status, 1) << platform;
        EXPECT_EQ(run.out, "") << platform;
        EXPECT_TRUE(Contains(run.err, "DISPLAY")) << run.err;
        EXPECT_TRUE(Contains(run.err, "korvel-cli scan --type jpg")) << run.err;
        EXPECT_FALSE(Contains(run.err, "qt.qpa")) << run.err;
    }
}

// The window opens from the installed copy in English; its first start
// keeps the settings in the per-user folders and saves pictures into the
// user's pictures folder (as xdg-user-dirs names it), not a hidden folder.
TEST_F(InstalledTree, KorvelOpensInEnglishAndKeepsTheUsersFilesInThePerUserFolders) {
    fs::create_directories(root_ + "home/.config");
    WriteFile(root_ + "home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    const CommandResult run =
        RunCommand({Installed("bin/korvel"), "--lang", "en"}, UserEnvironment("offscreen"), 3);
    EXPECT_TRUE(run.timedOut) << "ended early with " << run.status << ": " << run.err;
    EXPECT_FALSE(Contains(run.err, "translation")) << run.err;
    const std::string pictures = root_ + "home/Bilder/Korvel";
    EXPECT_TRUE(fs::is_directory(pictures));
    EXPECT_TRUE(
        Contains(ReadFile(root_ + "home/.config/Korvel/Config.ini"), "SaveDirectory=" + pictures));
    EXPECT_FALSE(fs::exists(Installed("bin/Config.ini")));
    EXPECT_FALSE(fs::exists(Installed("bin/Downloads")));
    // Nothing is downloaded: no empty Downloads folder in the data folder.
    EXPECT_FALSE(fs::exists(root_ + "home/.local/share/Korvel/Downloads"));
}

}  // namespace

}  // namespace korvel::test
