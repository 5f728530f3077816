// A job survives kill -9: korvel-cli is killed at random moments of a job on
// a site whose pictures trickle (so that kills land mid-transfer), then run
// with --job again until it finishes. The save folder must end byte for
// byte as one uninterrupted run leaves it, no picture may be fetched twice
// in full (nginx's access log counts the bytes it sent for each file), and
// a picture changed on the server between runs must end whole and correct.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Nginx.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKills = 8;
constexpr unsigned kSeed = 15;
constexpr int kPictures = 24;

// Picture i: its path on the site and its bytes (40 to 100 KB).
std::string PicturePath(int i) {
    return "/img/" + std::string(i % 2 == 0 ? "a" : "b/c") + "/p" + std::to_string(i) + ".jpg";
}
std::string PictureBytes(int i, unsigned version = 0) {
    return Pattern(40000 + static_cast<std::size_t>(i) * 2500 + version * 777, i + version * 100);
}

// Every file below `folder` but the hidden side files of provenance
// records, by relative path, with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

// Body bytes that nginx sent for each GET, by path, from its access log.
std::map<std::string, std::vector<std::int64_t>> BytesServed(const std::string& log) {
    std::map<std::string, std::vector<std::int64_t>> served;
    std::istringstream lines(ReadFile(log));
    std::string line;
    while (std::getline(lines, line)) {
        // ... "GET /img/a/p0.jpg HTTP/1.1" 206 1234 "-" "agent"
        const auto request = line.find("\"GET ");
        if (request == std::string::npos) {
            continue;
        }
        const auto pathEnd = line.find(' ', request + 5);
        const std::string path = line.substr(request + 5, pathEnd - request - 5);
        std::istringstream rest(line.substr(line.find('"', pathEnd) + 1));
        int status = 0;
        std::int64_t bytes = 0;
        rest >> status >> bytes;
        served[path].push_back(bytes);
    }
    return served;
}

class JobKill : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-jobkill");
        root_ = folder_ + "/site";
        std::string index =
            "<HTML><BODY>\n<A HREF=\"page1.html\">one</A>\n"
            "<a href=\"page2.html\">two</a>\n</BODY></HTML>\n";
        std::string pages[2];
        for (int i = 0; i < kPictures; ++i) {
            Add(PicturePath(i), PictureBytes(i));
            pages[i % 2] += "<img\n  src=\"" + PicturePath(i) + "\" alt=\"p\">\n";
        }
        Add("/index.html", index);
        Add("/page1.html", "<html><body>" + pages[0] + "</body></html>");
        Add("/page2.html", "<html><body><!-- pictures -->" + pages[1] + "</body></html>");
        // A trickle, so that a kill lands in the middle of transfers.
        nginx_ = std::make_unique<Nginx>(root_, false, "limit_rate 40k;");
    }
    void TearDown() override {
        nginx_.reset();
        RemoveTree(folder_);
    }
    void Add(const std::string& path, const std::string& bytes) const {
        fs::create_directories(fs::path(root_ + path).parent_path());
        WriteFile(root_ + path, bytes);
    }
    std::vector<std::string> Command(const std::string& save, const std::string& job) const {
        return {
            KORVEL_CLI, "scan",       nginx_->Url("/index.html"), "--job",      job, "--save-dir",
            save,       "--download", "--keep-folders",           "--parallel", "3"};
    }
    ProgramRun Run(const std::string& save, const std::string& job,
                   const std::function<void(pid_t)>& meanwhile = nullptr) {
        const std::string runFolder = folder_ + "/run" + std::to_string(runs_++);
        fs::create_directories(runFolder);
        return RunProgram(Command(save, job), runFolder, 90s, meanwhile);
    }

    std::string folder_, root_;
    std::unique_ptr<Nginx> nginx_;
    int runs_ = 0;
};

TEST_F(JobKill, KilledAtRandomTheJobEndsAsOneRunWithoutFetchingAPictureTwice) {
    const std::string save = folder_ + "/save";
    const std::string job = folder_ + "/pictures.korveljob";
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> moment(150, 1200);
    int kills = 0;
    int changed = -1;
    std::int64_t changedOldSize = 0;
    for (int k = 0; k < kKills; ++k) {
        const auto delay = std::chrono::milliseconds(moment(random));
        bool killed = false;
        const ProgramRun run = Run(save, job, [&](pid_t pid) {
            std::this_thread::sleep_for(delay);
            killed = ::kill(pid, SIGKILL) == 0;
        });
        kills += killed && run.exitCode != 0 ? 1 : 0;
        if (run.exitCode == 0) {
            break;  // finished before the kill came
        }
        if (changed < 0) {
            // A picture not yet whole on disk changes on the server: a
            // partial one when there is one, else one not started.
            for (const bool partial : {true, false}) {
                for (int i = kPictures - 1; i >= 0 && changed < 0; --i) {
                    const std::string local =
                        save + "/127.0.0.1:" + std::to_string(nginx_->Port()) + PicturePath(i);
                    const bool held = fs::exists(local);
                    if (held == partial &&
                        (!held || fs::file_size(local) < PictureBytes(i).size())) {
                        changed = i;
                        changedOldSize = held ? fs::file_size(local) : 0;
                    }
                }
            }
            ASSERT_GE(changed, 0) << "every picture was whole after the first kill";
            const std::string path = root_ + PicturePath(changed);
            WriteFile(path, PictureBytes(changed, 1));
            // A new date (and so a new ETag), as an edit on the server gives.
            const struct timeval later[2] = {{std::time(nullptr) + 100, 0},
                                             {std::time(nullptr) + 100, 0}};
            ASSERT_EQ(::utimes(path.c_str(), later), 0);
        }
    }
    ASSERT_GT(kills, 2) << "the kills must land while the job runs";
    // Then --job again until it finishes (bounded).
    int finalRuns = 0;
    ProgramRun last;
    for (; finalRuns < 4; ++finalRuns) {
        last = Run(save, job);
        if (last.exitCode == 0) {
            break;
        }
    }
    ASSERT_EQ(last.exitCode, 0) << last.err;
    const auto served = BytesServed(nginx_->AccessLogPath());

    // One uninterrupted run of the final site into a fresh folder.
    const auto before = served;
    const std::string reference = folder_ + "/reference";
    const ProgramRun once = Run(reference, folder_ + "/reference.korveljob");
    ASSERT_EQ(once.exitCode, 0) << once.err;
    const auto kept = Files(save);
    const auto expected = Files(reference);
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(kPictures));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kPictures));
    for (const auto& [path, bytes] : expected) {
        const auto found = kept.find(path);
        ASSERT_NE(found, kept.end()) << path;
        EXPECT_TRUE(found->second == bytes) << path << " differs from one uninterrupted run";
    }
    EXPECT_TRUE(
        kept.find("127.0.0.1:" + std::to_string(nginx_->Port()) + PicturePath(changed))->second ==
        PictureBytes(changed, 1))
        << "the changed picture ends as the server's new one";

    // No picture fetched twice in full: at most one answer carried a whole
    // picture (the changed one: the old and the new). A kill loses at most
    // what was in flight: nginx hands out up to a second's worth (40 KB) of
    // each transfer at once, which a killed client may never have read.
    std::int64_t total = 0;
    std::int64_t again = 0;
    for (int i = 0; i < kPictures; ++i) {
        const auto size = static_cast<std::int64_t>(PictureBytes(i, i == changed ? 1 : 0).size());
        const auto oldSize = static_cast<std::int64_t>(PictureBytes(i).size());
        std::int64_t sent = 0;
        int whole = 0;
        for (const auto bytes : before.count(PicturePath(i)) != 0 ? before.at(PicturePath(i))
                                                                  : std::vector<std::int64_t>{}) {
            sent += bytes;
            whole += bytes == size || bytes == oldSize ? 1 : 0;
        }
        total += size;
        again += sent - size;
        EXPECT_LE(whole, i == changed ? 2 : 1) << PicturePath(i) << " was fetched twice in full";
    }
    EXPECT_LE(again, (kills + 1) * 3 * 40960 + changedOldSize)
        << "more was fetched again than the kills had in flight";
    std::cout << "kills: " << kills << ", final runs: " << finalRuns + 1
              << ", files checked: " << expected.size() << ", bytes of the pictures: " << total
              << ", bytes fetched again: " << again << " (changed picture: p" << changed << ", "
              << changedOldSize << " bytes held when it changed)\n";
    RecordProperty("kills", kills);
    RecordProperty("bytesFetchedAgain", std::to_string(again));
}

// A job file cut short or corrupted is refused with its name, and left as
// it was; nothing is downloaded.
TEST_F(JobKill, ACorruptedJobFileGivesAClearErrorAndStaysAsItWas) {
    const std::string save = folder_ + "/save";
    const std::string job = folder_ + "/broken.korveljob";
    const std::string broken =
        "{\"korvelJob\": 1, \"startUrl\": \"http://127.0.0.1/\", \"rows\": [";
    WriteFile(job, broken);
    const ProgramRun run = Run(save, job);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(job), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cut short or corrupted"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(job), broken);
    EXPECT_FALSE(fs::exists(save) && !fs::is_empty(save));
}

}  // namespace
}  // namespace korvel::test
