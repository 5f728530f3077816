#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/downloads/DownloadRunner.h"
#include "core/rows/PictureRows.h"
#include "core/search/SearchFlow.h"
#include "core/search/SizeRequest.h"
#include "core/settings/MemorySettings.h"
#include "core/timers/PostingTimer.h"
#include "downloadbar/TDownBar.h"
#include "scanner/HttpScan.h"
#include "tests/core/RunnerFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NginxSite.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

using namespace std::chrono_literals;
using namespace korvel::core;
using korvel::downloadbar::TDownBar;
using korvel::platform::Dispatcher;
namespace test = korvel::test;
using korvel::test::Pattern;

namespace {

// A site served by nginx, a save folder, and the runner with its bar, rows
// and a fast timer.
class DownloadRunnerTest : public test::RunnerFixture {
protected:
    ~DownloadRunnerTest() override { EndPasses(); }
    // A file of the site, and a pending row for it saved under `name`.
    std::uint64_t AddRow(const std::string& file, const std::string& sizeText,
                         const std::string& name, unsigned seed = 1) {
        site_.Add("/" + file, Pattern(3000, seed));
        PictureRow row;
        row.id = std::to_string(rows_.Count() + 1);
        row.url = site_.Url("/" + file);
        row.sizeText = sizeText;
        row.savePath = site_.Save() + "/" + name;
        return rows_.Add(row);
    }
    RowState State(std::uint64_t key) const { return rows_.Get(key).value().state; }
    bool Saved(const std::string& file, const std::string& name) const {
        return std::filesystem::exists(site_.Save() + "/" + name) &&
               test::ReadFile(site_.Save() + "/" + name) ==
                   test::ReadFile(site_.Root() + "/" + file);
    }
    std::optional<PassOutcome> RunPass() { return RunnerFixture::RunPass(30s); }

    test::NginxSite site_{"korvel-runner"};
};

}  // namespace

TEST_F(DownloadRunnerTest, MinimumSizeDecidesWhichRowsAreDownloaded) {
    struct Case {
        std::optional<std::string> imgSize;  // nothing: no setting
        std::string sizeText;
        bool downloaded;
    };
    const Case cases[] = {
        {"5", "4999", false},
        {"5", "5000", true},
        {"0", "0", true},
        {"0", "-1", false},
        {std::nullopt, "0", true},
        {std::nullopt, "-1", true},
        {"0x10", "15999", false},
        {"0x10", "16000", true},
        {"0", " ", true},
        {"abc", "-1", true},
        {"-2147483", "-2147483000", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("ImgSize " + c.imgSize.value_or("(none)") + ", size \"" + c.sizeText + '"');
        if (c.imgSize) {
            settings_.WriteString(Settings::kSection, Settings::kImgSize, *c.imgSize);
        } else {
            // An empty value reads like a missing one: -1.
            settings_.WriteString(Settings::kSection, Settings::kImgSize, "");
        }
        const std::string name = "p" + std::to_string(++n) + ".jpg";
        const auto key = AddRow(name, c.sizeText, name);
        ASSERT_EQ(RunPass(), PassOutcome::Completed);
        EXPECT_EQ(State(key), c.downloaded ? RowState::rowDownloaded : RowState::rowPending);
        EXPECT_EQ(Saved(name, name), c.downloaded);
        rows_.Clear();
    }
}

TEST_F(DownloadRunnerTest, ThresholdBeyond32BitsEndsThePassBeforeItsFirstRow) {
    for (const char* imgSize : {"2147484", "-2147484"}) {
        settings_.WriteString(Settings::kSection, Settings::kImgSize, imgSize);
        const auto key = AddRow("a.jpg", "5000", "a.jpg");
        EXPECT_EQ(RunPass(), PassOutcome::ThresholdTooBig);
        EXPECT_EQ(State(key), RowState::rowPending);
        EXPECT_FALSE(timer_.Enabled());
        rows_.Clear();
    }
    // The largest value that fits is a threshold like any other.
    settings_.WriteString(Settings::kSection, Settings::kImgSize, "2147483");
    AddRow("a.jpg", "2147483000", "a.jpg");
    EXPECT_EQ(RunPass(), PassOutcome::Completed);
}

TEST_F(DownloadRunnerTest, AMissingSaveFolderFailsTheRowAndThePassGoesOn) {
    const auto lost = AddRow("a.jpg", "3000", "missing/a.jpg");
    const auto kept = AddRow("b.jpg", "3000", "b.jpg", 2);
    ASSERT_EQ(RunPass(), PassOutcome::Completed);
    EXPECT_EQ(State(lost), RowState::rowFailed);
    EXPECT_NE(rows_.Get(lost)->reason.find("missing/a.jpg"), std::string::npos)
        << rows_.Get(lost)->reason;
    EXPECT_EQ(State(kept), RowState::rowDownloaded);
    EXPECT_TRUE(Saved("b.jpg", "b.jpg"));
    // A failed row is never tried again, even once its cause is gone.
    std::filesystem::create_directory(site_.Save() + "/missing");
    ASSERT_EQ(RunPass(), PassOutcome::Completed);
    EXPECT_EQ(State(lost), RowState::rowFailed);
    EXPECT_FALSE(std::filesystem::exists(site_.Save() + "/missing/a.jpg"));
}

TEST_F(DownloadRunnerTest, AfterAFirstPassTheTimerPicksUpNewAndNowLargeEnoughRows) {
    EXPECT_FALSE(runner_.StartPass());  // no rows: nothing starts
    EXPECT_FALSE(timer_.Enabled());
    settings_.WriteString(Settings::kSection, Settings::kImgSize, "5");
    const auto small = AddRow("small.jpg", "3000", "small.jpg");
    ASSERT_EQ(RunPass(), PassOutcome::Completed);
    EXPECT_TRUE(timer_.Enabled());
    EXPECT_EQ(State(small), RowState::rowPending);

    const auto later = AddRow("later.jpg", "6000", "later.jpg", 3);
    EXPECT_TRUE(dispatcher_.RunUntil([&] { return State(later) != RowState::rowPending; }, 10s));
    EXPECT_TRUE(Saved("later.jpg", "later.jpg"));
    settings_.WriteString(Settings::kSection, Settings::kImgSize, "1");
    EXPECT_TRUE(dispatcher_.RunUntil([&] { return State(small) != RowState::rowPending; }, 10s));
    EXPECT_TRUE(Saved("small.jpg", "small.jpg"));
}

TEST_F(DownloadRunnerTest, TwoLinksWithOneFileNameEndAsTwoIntactFiles) {
    site_.Add("/x/a.jpg", Pattern(5000, 7));
    site_.Add("/y/a.jpg", Pattern(3000, 8));
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, site_.Save());
    korvel::scanner::THttpScan scan(dispatcher_);
    SizeRequest sizes;
    SearchFlow flow(scan, settings_, sizes, rows_);
    flow.LinkFound(site_.Url("/x/a.jpg"));
    flow.LinkFound(site_.Url("/y/a.jpg"));
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return flow.SizesPending() == 0; }, 10s));
    ASSERT_EQ(RunPass(), PassOutcome::Completed);
    for (const auto& row : rows_.Snapshot()) {
        EXPECT_EQ(row.state, RowState::rowDownloaded) << row.url << ": " << row.reason;
    }
    EXPECT_TRUE(Saved("x/a.jpg", "a.jpg"));
    EXPECT_TRUE(Saved("y/a.jpg", "a(2).jpg"));
}

// One 200,000-byte picture that trickles in (4,000 bytes each 20 ms), so a
// pass is still at it when the test ends it; a runner with its own bar.
class DownloadRunnerTricklingTest : public ::testing::Test {
protected:
    DownloadRunnerTricklingTest()
        : body_(Pattern(200000, 8)),
          server_([this](const test::Request& request) {
              if (request.method == "HEAD") {
                  return test::Reply::Http(200, {{"Content-Length", "200000"}}, "", false);
              }
              auto reply =
                  test::Reply::Http(206, {{"Content-Range", "bytes 0-199999/200000"}}, body_);
              reply.chunkSize = 4000;
              reply.chunkDelay = 20ms;
              return reply;
          }),
          folder_(test::MakeTempDir("korvel-trickle")),
          runner_(std::make_unique<DownloadRunner>(dispatcher_, rows_, settings_, bar_, timer_)) {
        PictureRow row;
        row.url = server_.Url("/big.jpg");
        row.sizeText = "200000";
        row.savePath = folder_ + "/big.jpg";
        key_ = rows_.Add(row);
    }
    ~DownloadRunnerTricklingTest() override {
        runner_.reset();
        server_.Stop();
        test::RemoveTree(folder_);
    }
    // The part on disk, checked to be a true start of the picture.
    std::size_t Part() const {
        const std::string part = test::ReadFile(folder_ + "/big.jpg");
        EXPECT_EQ(part, body_.substr(0, part.size()));
        return part.size();
    }

    const std::string body_;
    test::ScriptedServer server_;
    const std::string folder_;
    Dispatcher dispatcher_;
    MemorySettings settings_;
    PictureRows rows_{dispatcher_};
    TDownBar bar_;
    PostingTimer timer_{dispatcher_, 100ms};
    std::unique_ptr<DownloadRunner> runner_;
    std::uint64_t key_ = 0;
};

TEST_F(DownloadRunnerTricklingTest, ClosingStopsTheFileKeepsItsPartAndRefusesNewPasses) {
    std::atomic<std::int64_t> received{0};
    bar_.SetOnProgress([&](std::int64_t position, std::int64_t) { received = position; });
    ASSERT_TRUE(runner_->StartPass());
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return received.load() >= 20000; }, 10s));
    EXPECT_FALSE(runner_->StartPass());  // one pass at a time
    const auto start = std::chrono::steady_clock::now();
    runner_->Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(runner_->PassRunning());
    EXPECT_FALSE(runner_->StartPass());
    runner_.reset();
    dispatcher_.ProcessPending();

    const std::size_t part = Part();
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, body_.size());
    EXPECT_EQ(rows_.Get(key_)->state, RowState::rowPending);  // stopped, not failed
}

// "Stop downloads": the file in progress ends and stays pending (its part
// kept), its progress was shown in the row, and unlike closing, a later
// start is allowed.
TEST_F(DownloadRunnerTricklingTest, StopPassesEndsTheFileKeepsItPendingAndAllowsANewStart) {
    ASSERT_TRUE(runner_->StartPass());
    ASSERT_TRUE(dispatcher_.RunUntil(
        [&] {
            const auto now = rows_.Get(key_);
            return now->downloading && now->received >= 20000 && now->expected == 200000;
        },
        10s));
    runner_->StopPasses();
    EXPECT_FALSE(runner_->PassRunning());
    EXPECT_FALSE(timer_.Enabled());
    dispatcher_.ProcessPending();
    const auto stopped = rows_.Get(key_).value();
    EXPECT_EQ(stopped.state, RowState::rowPending);
    EXPECT_FALSE(stopped.downloading);
    const std::size_t part = Part();
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, body_.size());

    EXPECT_TRUE(runner_->StartPass());
}
