#include "core/jobs/JobFile.h"
#include "core/jobs/JobKeeper.h"
#include "downloadbar/FileProvenance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/ChildProcess.h"

namespace korvel::core {
namespace {

using test::ReadFile;
using test::WriteFile;

Job SampleJob() {
    Job job;
    job.startUrl = "http://user:secret@127.0.0.1:8080/index.html";
    job.typeText = "jpg";
    job.settings = {{"Level", "3"}, {"SaveDirectory", "/tmp/pictures"}, {"KeepFolders", "1"}};
    job.linkCount = 42;
    job.crawling = true;
    job.visited = {{"http://127.0.0.1:8080/index.html", true},
                   {"http://127.0.0.1:8080/a.jpg", false},
                   // A link of a page in another encoding: bytes, not UTF-8.
                   {std::string("http://127.0.0.1:8080/caf\xe9.jpg"), false}};
    job.visitedHosts = {"127.0.0.1"};
    job.queued = {{"http://127.0.0.1:8080/next.html", "http://127.0.0.1:8080/index.html", 2}};
    JobRow done;
    done.id = "2";
    done.url = "http://127.0.0.1:8080/a.jpg";
    done.sizeText = "1000";
    done.savePath = "/tmp/pictures/a.jpg";
    done.state = RowState::rowDownloaded;
    done.fileLength = 1000;
    JobRow failed = done;
    failed.id = "3";
    failed.url = std::string("http://127.0.0.1:8080/caf\xe9.jpg");
    failed.state = RowState::rowFailed;
    failed.reason = "GET: 404";
    failed.fileLength.reset();
    JobRow waiting;
    waiting.id = "4";
    waiting.url = "http://127.0.0.1:8080/b.jpg";
    waiting.awaitingSize = true;
    job.rows = {done, failed, waiting};
    return job;
}

class JobFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::MakeTempDir("korvel-job"); }
    void TearDown() override {
        ::chmod(folder_.c_str(), 0700);
        test::RemoveTree(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    int EntryCount() const {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) {
            ++count;
        }
        return count;
    }

    std::string folder_;
};

TEST_F(JobFileTest, WrittenJobReadsBackWholeAndOnlyItsOwnerCanReadIt) {
    const std::string path = Path("search.korveljob");
    ASSERT_EQ(WriteJobFile(path, SampleJob()), "");
    const auto read = ReadJobFile(path);
    ASSERT_EQ(read.error, "");
    ASSERT_TRUE(read.job.has_value());
    EXPECT_EQ(*read.job, SampleJob());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(EntryCount(), 1) << "no temporary file is left beside the job";
}

TEST_F(JobFileTest, RewritingReplacesTheJob) {
    const std::string path = Path("search.korveljob");
    ASSERT_EQ(WriteJobFile(path, SampleJob()), "");
    Job changed = SampleJob();
    changed.crawling = false;
    changed.queued.clear();
    changed.rows.back().awaitingSize = false;
    ASSERT_EQ(WriteJobFile(path, changed), "");
    EXPECT_EQ(*ReadJobFile(path).job, changed);
    EXPECT_EQ(EntryCount(), 1);
}

TEST_F(JobFileTest, AFailedWriteKeepsTheOldJobAndNamesTheFile) {
    const std::string path = Path("search.korveljob");
    ASSERT_EQ(WriteJobFile(path, SampleJob()), "");
    const std::string before = ReadFile(path);
    const std::string elsewhere = Path("missing/search.korveljob");
    EXPECT_NE(WriteJobFile(elsewhere, SampleJob()).find(elsewhere), std::string::npos);
    ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
    if (::access(folder_.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore folder modes";
    }
    Job changed = SampleJob();
    changed.linkCount = 7;
    const std::string error = WriteJobFile(path, changed);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), before);
}

// Each bad file gives an error naming it and saying what is wrong, and the
// file stays byte for byte as it was.
TEST_F(JobFileTest, BadFilesGiveAClearErrorAndAreLeftAsTheyAre) {
    const std::string good = [&] {
        const std::string path = Path("good.korveljob");
        EXPECT_EQ(WriteJobFile(path, SampleJob()), "");
        return ReadFile(path);
    }();
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;  // nothing made: missing
        const char* says;
    };
    const Case cases[] = {
        {"missing", nullptr, "cannot open"},
        {"empty", [](const std::string& p) { WriteFile(p, ""); }, "cut short or corrupted"},
        {"cut short", [&](const std::string& p) { WriteFile(p, good.substr(0, good.size() / 2)); },
         "cut short or corrupted"},
        {"last byte gone",
         [&](const std::string& p) { WriteFile(p, good.substr(0, good.rfind('}'))); },
         "cut short or corrupted"},
        {"garbage", [](const std::string& p) { WriteFile(p, "\x01\x02not json at all"); },
         "cut short or corrupted"},
        {"other JSON", [](const std::string& p) { WriteFile(p, "[1,2,3]"); }, "not a Korvel job"},
        {"newer version",
         [&](const std::string& p) {
             std::string text = good;
             text.replace(text.find("\"korvelJob\": 1"), 14, "\"korvelJob\": 9");
             WriteFile(p, text);
         },
         "version 9"},
        {"field missing",
         [&](const std::string& p) {
             std::string text = good;
             text.replace(text.find("\"startUrl\""), 10, "\"startURL\"");
             WriteFile(p, text);
         },
         "\"startUrl\" is missing"},
        {"bad state",
         [&](const std::string& p) {
             std::string text = good;
             text.replace(text.find("\"downloaded\""), 12, "\"finished\"");
             WriteFile(p, text);
         },
         "\"finished\" is not a row state"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "not a plain file"},
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a plain file"},
        {"a visited entry of the wrong kind",
         [&](const std::string& p) {
             std::string text = good;
             text.replace(text.find("\"visited\": ["), 12, "\"visited\": [7,");
             WriteFile(p, text);
         },
         "\"url\" is missing"},
        // Past the cap, whatever it holds (a hole: nothing is written).
        {"larger than the cap",
         [](const std::string& p) {
             WriteFile(p, "");
             ASSERT_EQ(::truncate(p.c_str(), (std::int64_t{256} << 20) + 1), 0);
         },
         "is larger than 256 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string(c.name) + ".korveljob");
        if (c.make) {
            c.make(path);
        }
        const bool plain = std::filesystem::is_regular_file(path) &&
                           std::filesystem::file_size(path) < (std::uintmax_t{1} << 20);
        const std::string before = plain ? ReadFile(path) : "";
        const auto read = ReadJobFile(path);
        EXPECT_FALSE(read.job.has_value());
        EXPECT_NE(read.error.find("\"" + path + "\""), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(c.says), std::string::npos) << read.error;
        if (plain) {
            EXPECT_EQ(ReadFile(path), before);
        }
    }
}

}  // namespace
}  // namespace korvel::core

namespace korvel::core {
namespace {

// A row kept as downloaded stays so on reopening only while its file is
// still the one it downloaded.
TEST(StillDownloadedTest, OnlyTheFileTheRowDownloadedKeepsItDone) {
    const std::string folder = test::MakeTempDir("korvel-still");
    const std::string url = "http://127.0.0.1/a.jpg";
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool done;
    };
    const Case cases[] = {
        {"whole, written for the URL",
         [&](const std::string& p) {
             WriteFile(p, std::string(100, 'x'));
             downloadbar::WriteProvenance(p, {url, "\"e\"", "", 100});
         },
         true},
        {"cut short",
         [&](const std::string& p) {
             WriteFile(p, std::string(60, 'x'));
             downloadbar::WriteProvenance(p, {url, "\"e\"", "", 100});
         },
         false},
        {"written for another URL",
         [&](const std::string& p) {
             WriteFile(p, std::string(100, 'x'));
             downloadbar::WriteProvenance(p, {url + "?other", "", "", 100});
         },
         false},
        {"no record", [&](const std::string& p) { WriteFile(p, std::string(100, 'x')); }, false},
        {"gone", nullptr, false},
        {"a link to a whole file",
         [&](const std::string& p) {
             WriteFile(p + ".real", std::string(100, 'x'));
             downloadbar::WriteProvenance(p + ".real", {url, "", "", 100});
             std::filesystem::create_symlink(p + ".real", p);
         },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobRow row;
        row.url = url;
        row.savePath = folder + "/f" + std::to_string(n++) + ".jpg";
        row.state = RowState::rowDownloaded;
        row.fileLength = 100;
        if (c.make) {
            c.make(row.savePath);
        }
        EXPECT_EQ(StillDownloaded(row), c.done);
    }
    test::RemoveTree(folder);
}

}  // namespace
}  // namespace korvel::core
