// korvel-cli scan as people see it on a terminal (a pseudo-terminal here):
// one status line that rows and messages never break, the download's
// progress on it, and a summary; off a terminal plain lines, and with
// --quiet the rows alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct TerminalRun {
    int exitCode = -1;
    std::string bytes;  // all the terminal received
};

// Runs korvel-cli on a pseudo-terminal of 120 columns (stdout and stderr
// both) until it ends; killed after `limit`.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, std::chrono::seconds limit) {
    std::vector<std::string> argv{KORVEL_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 40;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    TerminalRun run;
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    // Read until the other side is closed (EIO once the program has ended).
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        run.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ADD_FAILURE() << "korvel-cli did not end in time";
    }
    ::waitpid(pid, &status, 0);
    ::close(master);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The screen that the bytes leave, as a terminal draws them: "\r" goes to
// the start of the line, "\033[K" erases to its end, "\n" starts the next.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (bytes.compare(i, 3, "\033[K") == 0) {
            lines.back().resize(std::min(lines.back().size(), column));
            i += 2;
        } else {
            std::string& line = lines.back();
            if (line.size() <= column) {
                line.resize(column, ' ');
                line += c;
            } else {
                line[column] = c;
            }
            ++column;
        }
    }
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Each text that the status line was drawn with: "\r", the text, "\033[K".
std::vector<std::string> StatusTexts(const std::string& bytes) {
    std::vector<std::string> texts;
    const std::regex drawn("\r([^\r\n\033]+)\033\\[K");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), drawn);
         it != std::sregex_iterator(); ++it) {
        texts.push_back((*it)[1]);
    }
    return texts;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Two pictures of 48 KiB from nginx at 32 KiB/s each: long enough for the
// status line to show the download.
class TerminalDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-cli-terminal");
        fs::create_directories(folder_ + "/site");
        WriteFile(folder_ + "/site/index.html", "<img src=\"a.jpg\"><img src=\"b.jpg\">");
        WriteFile(folder_ + "/site/a.jpg", Pattern(48 * 1024, 1));
        WriteFile(folder_ + "/site/b.jpg", Pattern(48 * 1024, 2));
        nginx_ = std::make_unique<Nginx>(folder_ + "/site", false, "limit_rate 32k;");
    }
    void TearDown() override {
        nginx_.reset();
        RemoveTree(folder_);
    }

    std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"scan", "--download", "--save-dir", folder_ + "/save"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(nginx_->Url("/index.html"));
        return args;
    }

    std::string folder_;
    std::unique_ptr<Nginx> nginx_;
};

TEST_F(TerminalDisplayTest, OneStatusLineThatRowsNeverBreakThenASummary) {
    const TerminalRun run = RunOnTerminal(Args(), 60s);
    ASSERT_EQ(run.exitCode, 0) << run.bytes;
    // While it downloads: files n of N, bytes of the total, speed, time left.
    const std::regex progress(
        R"(file [12] of 2 \| [0-9.]+ (B|KiB) of 96\.0 KiB( \| [0-9.]+ (B|KiB)/s)?( \| [0-9:]+( s)? left)?.*)");
    bool drawn = false;
    bool speed = false;
    for (const std::string& text : StatusTexts(run.bytes)) {
        drawn = drawn || std::regex_match(text, progress);
        speed = speed || (std::regex_match(text, progress) && text.find("/s") != std::string::npos);
    }
    EXPECT_TRUE(drawn) << run.bytes;
    EXPECT_TRUE(speed) << run.bytes;

    // What stays on the screen: every line whole, none with a status text
    // left in it; the rows, a line for each file, the summary last.
    const std::vector<std::string> screen = Screen(run.bytes);
    const std::regex row("[0-9]+\t" + nginx_->Url("/") + "[ab]\\.jpg\t49152\t.*\tdownloaded");
    const std::regex file("downloaded " + folder_ + "/save/[ab]\\.jpg");
    int rows = 0;
    int files = 0;
    for (const std::string& line : screen) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("file "), std::string::npos);
        EXPECT_EQ(line.find("searching:"), std::string::npos);
        rows += std::regex_match(line, row) ? 1 : 0;
        files += std::regex_match(line, file) ? 1 : 0;
    }
    EXPECT_EQ(rows, 2) << Joined(screen);
    EXPECT_EQ(files, 2) << Joined(screen);
    ASSERT_FALSE(screen.empty());
    EXPECT_TRUE(std::regex_match(
        screen.back(),
        std::regex(R"(korvel-cli scan: done: 2 rows: 2 downloaded, 0 already there, 0 failed, )"
                   R"(0 skipped; 96\.0 KiB in [0-9.]+ s, [0-9.]+ KiB/s)")))
        << Joined(screen);

    // Run again: the pictures are whole on the disk already.
    const TerminalRun again = RunOnTerminal(Args(), 60s);
    ASSERT_EQ(again.exitCode, 0) << again.bytes;
    const std::vector<std::string> after = Screen(again.bytes);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().rfind("korvel-cli scan: done: 2 rows: 0 downloaded, 2 already there, "
                                 "0 failed, 0 skipped; 0 B in ",
                                 0),
              0u)
        << Joined(after);
}

// Off a terminal: no status line and no control characters, a plain line for
// each file; with --quiet the rows alone.
TEST_F(TerminalDisplayTest, PlainLinesOffATerminalAndRowsAloneWhenQuiet) {
    const ProgramRun plain = RunCli(Args(), folder_, 60s);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err.find_first_of("\r\033"), std::string::npos) << plain.err;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        EXPECT_NE(plain.err.find("downloaded " + folder_ + "/save/" + name + "\n"),
                  std::string::npos)
            << plain.err;
    }
    EXPECT_NE(plain.err.find("korvel-cli scan: done: 2 rows: 2 downloaded"), std::string::npos);

    RemoveTree(folder_ + "/save");
    const TerminalRun quiet = RunOnTerminal(Args({"-q"}), 60s);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.bytes;
    const std::vector<std::string> screen = Screen(quiet.bytes);
    ASSERT_EQ(screen.size(), 2u) << quiet.bytes;
    for (const std::string& line : screen) {
        EXPECT_TRUE(line.find("\tdownloaded") != std::string::npos) << line;
    }
    EXPECT_EQ(quiet.bytes.find('\033'), std::string::npos) << quiet.bytes;
}

// --verbose: the scanner's log lines, each with its time, above the status line.
TEST_F(TerminalDisplayTest, VerboseLinesCarryTheirTime) {
    const ProgramRun run = RunCli(Args({"--verbose"}), folder_, 60s);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::regex timed(R"([0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \S.*)");
    int logLines = 0;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        logLines += std::regex_match(line, timed) ? 1 : 0;
    }
    EXPECT_GT(logLines, 0) << run.err;
}

}  // namespace
}  // namespace korvel::test
