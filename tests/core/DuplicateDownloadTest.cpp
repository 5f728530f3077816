// SkipDuplicates: pictures of equal bytes under different names are saved
// once, by one worker or by three at once; the rows of the others are done
// and name the kept file; a later pass finds the files an earlier one saved
// by their records (and only by them). Without the setting every picture is
// saved as before.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/rows/PictureRows.h"
#include "downloadbar/FileProvenance.h"
#include "tests/core/CountingServer.h"
#include "tests/core/RunnerFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestBytes.h"

using namespace std::chrono_literals;
using namespace korvel::core;
namespace test = korvel::test;

namespace {

// Three pictures of one content, one that differs from it in its last byte
// only, and one of its own.
std::map<std::string, std::string> Gallery() {
    const std::string same = test::Pattern(40000, 7);
    std::string last = same;
    last.back() = static_cast<char>(last.back() ^ 0x01);
    return {{"/a.jpg", same},
            {"/b.jpg", same},
            {"/c.jpg", same},
            {"/last-byte.jpg", last},
            {"/other.jpg", test::Pattern(30000, 9)}};
}

class DuplicateDownloadTest : public test::RunnerFixture {
protected:
    DuplicateDownloadTest() : save_(test::MakeTempDir("korvel-duplicates")) {
        settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, save_);
    }
    ~DuplicateDownloadTest() override {
        EndPasses();
        test::RemoveTree(save_);
    }

    void AddRows(const test::CountingServer& server,
                 const std::map<std::string, std::string>& files, const std::string& folder) {
        for (const auto& [path, body] : files) {
            PictureRow row;
            row.id = std::to_string(rows_.Count() + 1);
            row.url = server.Url(path);
            row.sizeText = std::to_string(body.size());
            row.savePath = folder + path;
            rows_.Add(row);
        }
    }
    std::optional<PictureRow> RowOf(const std::string& savePath) const {
        for (const auto& row : rows_.Snapshot()) {
            if (row.savePath == savePath) {
                return row;
            }
        }
        return std::nullopt;
    }
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

    std::string save_;
};

TEST_F(DuplicateDownloadTest, EqualPicturesAreSavedOnceByOneOrThreeWorkers) {
    settings_.WriteString(Settings::kSection, Settings::kSkipDuplicates, "1");
    const auto files = Gallery();
    for (const char* parallel : {"1", "3"}) {
        SCOPED_TRACE(std::string("Parallel ") + parallel);
        rows_.Clear();
        test::RemoveTree(save_);
        std::filesystem::create_directories(save_);
        settings_.WriteString(Settings::kSection, Settings::kParallel, parallel);
        // The pause holds every answer back, so that three workers bring
        // the equal pictures at about one time.
        test::CountingServer server(files, 200ms);
        AddRows(server, files, save_);
        ASSERT_EQ(RunPass(60s), PassOutcome::Completed);
        // Three transfers did run at once.
        EXPECT_EQ(server.Peak(), std::string(parallel) == "3" ? 3 : 1);

        std::set<std::string> kept;
        for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
            if (Exists(save_ + name)) {
                kept.insert(save_ + name);
            }
        }
        ASSERT_EQ(kept.size(), 1u);
        const std::string original = *kept.begin();
        EXPECT_EQ(test::ReadFile(original), files.at("/a.jpg"));
        for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
            const auto row = RowOf(save_ + name);
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->state, RowState::rowDownloaded) << name << ": " << row->reason;
            if (save_ + name == original) {
                EXPECT_EQ(row->duplicateOf, "");
                ASSERT_TRUE(row->provenance.has_value());
                EXPECT_EQ(row->provenance->sha256.size(), 64u);
            } else {
                EXPECT_EQ(row->duplicateOf, original) << name;
                EXPECT_FALSE(row->provenance.has_value());
                EXPECT_FALSE(korvel::downloadbar::ReadProvenance(save_ + name).has_value());
            }
        }
        // A last byte of its own is a picture of its own.
        for (const char* name : {"/last-byte.jpg", "/other.jpg"}) {
            EXPECT_EQ(test::ReadFile(save_ + name), files.at(name)) << name;
            EXPECT_EQ(RowOf(save_ + name)->duplicateOf, "") << name;
        }
    }
}

// A second search into the same save folder finds the files the first one
// saved (also in a subfolder, as KeepFolders makes them) by their records;
// a file of equal bytes that has no record is never read, and the picture
// is saved beside it; a recorded file changed since does not stand for the
// bytes it lost.
TEST_F(DuplicateDownloadTest, ALaterSearchFindsTheSavedFilesByTheirRecords) {
    settings_.WriteString(Settings::kSection, Settings::kSkipDuplicates, "1");
    const std::string same = test::Pattern(40000, 7);
    const std::string other = test::Pattern(30000, 9);
    const std::string foreign = test::Pattern(20000, 11);
    const std::string edited = test::Pattern(25000, 13);
    test::CountingServer first({{"/a.jpg", same}, {"/site/b.jpg", other}, {"/edited.jpg", edited}},
                               0ms);
    AddRows(first, {{"/a.jpg", same}, {"/edited.jpg", edited}}, save_);
    AddRows(first, {{"/site/b.jpg", other}}, save_ + "/host");
    std::filesystem::create_directories(save_ + "/host/site");
    ASSERT_EQ(RunPass(60s), PassOutcome::Completed);
    ASSERT_EQ(test::ReadFile(save_ + "/a.jpg"), same);
    ASSERT_EQ(test::ReadFile(save_ + "/host/site/b.jpg"), other);
    // Put there by the user: equal bytes, no record.
    test::WriteFile(save_ + "/mine.jpg", foreign);
    // Changed by the user since it was saved, its length and record kept.
    const std::string changed = test::Pattern(25000, 14);
    test::WriteFile(save_ + "/edited.jpg", changed);
    ASSERT_EQ(korvel::downloadbar::ReadProvenance(save_ + "/edited.jpg")->totalLength, 25000);

    rows_.Clear();
    const std::map<std::string, std::string> later = {{"/again.jpg", same},
                                                      {"/b-again.jpg", other},
                                                      {"/f.jpg", foreign},
                                                      {"/e-again.jpg", edited}};
    test::CountingServer second(later, 0ms);
    AddRows(second, later, save_);
    ASSERT_EQ(RunPass(60s), PassOutcome::Completed);
    EXPECT_EQ(RowOf(save_ + "/again.jpg")->duplicateOf, save_ + "/a.jpg");
    EXPECT_EQ(RowOf(save_ + "/b-again.jpg")->duplicateOf, save_ + "/host/site/b.jpg");
    EXPECT_FALSE(Exists(save_ + "/again.jpg"));
    EXPECT_FALSE(Exists(save_ + "/b-again.jpg"));
    EXPECT_EQ(RowOf(save_ + "/f.jpg")->duplicateOf, "");
    EXPECT_EQ(test::ReadFile(save_ + "/f.jpg"), foreign);
    EXPECT_EQ(test::ReadFile(save_ + "/mine.jpg"), foreign);
    EXPECT_EQ(RowOf(save_ + "/e-again.jpg")->duplicateOf, "");
    EXPECT_EQ(test::ReadFile(save_ + "/e-again.jpg"), edited);
    EXPECT_EQ(test::ReadFile(save_ + "/edited.jpg"), changed);
    // The kept files are left as they were.
    EXPECT_EQ(test::ReadFile(save_ + "/a.jpg"), same);
    EXPECT_EQ(test::ReadFile(save_ + "/host/site/b.jpg"), other);
    for (const auto& row : rows_.Snapshot()) {
        EXPECT_EQ(row.state, RowState::rowDownloaded) << row.url << ": " << row.reason;
    }
}

TEST_F(DuplicateDownloadTest, WithoutTheSettingEveryPictureIsSaved) {
    const auto files = Gallery();
    settings_.WriteString(Settings::kSection, Settings::kParallel, "3");
    test::CountingServer server(files, 0ms);
    AddRows(server, files, save_);
    ASSERT_EQ(RunPass(60s), PassOutcome::Completed);
    for (const auto& [path, body] : files) {
        EXPECT_EQ(test::ReadFile(save_ + path), body) << path;
        EXPECT_EQ(RowOf(save_ + path)->duplicateOf, "") << path;
        EXPECT_EQ(RowOf(save_ + path)->state, RowState::rowDownloaded) << path;
    }
}

}  // namespace
