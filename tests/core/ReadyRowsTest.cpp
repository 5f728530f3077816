#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "core/rows/PictureRows.h"
#include "core/settings/Settings.h"
#include "tests/core/CountingServer.h"
#include "tests/core/RunnerFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

using namespace std::chrono_literals;
using namespace korvel::core;
namespace test = korvel::test;
using korvel::test::Pattern;

namespace {

// The runner with a timer that never ticks within a test: what downloads,
// downloads because rows became ready, not because a second passed.
class ReadyRowsTest : public test::RunnerFixture {
protected:
    ReadyRowsTest()
        : RunnerFixture(std::chrono::hours(1)), save_(test::MakeTempDir("korvel-ready")) {}
    ~ReadyRowsTest() override {
        EndPasses();
        test::RemoveTree(save_);
    }

    // A pending row for `url`; `size` empty: still awaiting its size.
    std::uint64_t AddRow(const std::string& url, const std::string& size, const std::string& name) {
        PictureRow row;
        row.id = std::to_string(rows_.Count() + 1);
        row.url = url;
        row.sizeText = size;
        row.awaitingSize = size.empty();
        row.savePath = save_ + "/" + name;
        return rows_.Add(row);
    }
    // The size answer of a row added awaiting it.
    void SizeCame(std::uint64_t key, std::size_t size) {
        rows_.Update(key, [size](PictureRow& row) {
            row.sizeText = std::to_string(size);
            row.awaitingSize = false;
        });
    }
    RowState State(std::uint64_t key) const { return rows_.Get(key).value().state; }
    bool Saved(const std::string& name, const std::string& body) const {
        return std::filesystem::exists(save_ + "/" + name) &&
               test::ReadFile(save_ + "/" + name) == body;
    }

    std::string save_;
};

}  // namespace

TEST_F(ReadyRowsTest, RowsThatBecomeReadyJoinTheRunningPass) {
    const std::string slow = Pattern(3000, 1);
    const std::string later = Pattern(2500, 2);
    const std::string sized = Pattern(2700, 3);
    for (const char* parallel : {"1", "3"}) {
        SCOPED_TRACE(std::string("Parallel ") + parallel);
        settings_.WriteString(Settings::kSection, Settings::kParallel, parallel);
        runner_.StopPasses();  // back to the state before a first pass
        rows_.Clear();
        outcomes_.clear();
        test::CountingServer server({{"/slow.jpg", slow}}, 300ms);
        test::CountingServer fast({{"/later.jpg", later}, {"/sized.jpg", sized}}, 0ms);
        const std::string tag = parallel;
        AddRow(server.Url("/slow.jpg"), "3000", "slow" + tag + ".jpg");
        ASSERT_TRUE(runner_.StartPass());
        // The pass holds its only row for a while: the rows below come
        // while it runs.
        ASSERT_TRUE(dispatcher_.RunUntil([&] { return !server.Requests().empty(); }, 10s));
        const auto added = AddRow(fast.Url("/later.jpg"), "2500", "later" + tag + ".jpg");
        const auto awaited = AddRow(fast.Url("/sized.jpg"), "", "sized" + tag + ".jpg");
        SizeCame(awaited, sized.size());

        ASSERT_TRUE(dispatcher_.RunUntil([&] { return !outcomes_.empty(); }, 30s));
        // Both were done when the one pass ended: no other pass took them.
        EXPECT_EQ(outcomes_.size(), 1U);
        EXPECT_EQ(outcomes_.front(), PassOutcome::Completed);
        EXPECT_EQ(State(added), RowState::rowDownloaded);
        EXPECT_EQ(State(awaited), RowState::rowDownloaded);
        EXPECT_TRUE(Saved("later" + tag + ".jpg", later));
        EXPECT_TRUE(Saved("sized" + tag + ".jpg", sized));
        EXPECT_EQ(fast.Requests().size(), 4U);  // HEAD and GET of each, once
        ASSERT_TRUE(dispatcher_.RunUntil([&] { return !runner_.PassRunning(); }, 10s));
    }
}

TEST_F(ReadyRowsTest, ReadyRowsStartPassesOnlyOnceAFirstPassHasCompleted) {
    const std::string a = Pattern(2000, 4);
    const std::string b = Pattern(2100, 5);
    const std::string c = Pattern(2200, 6);
    test::CountingServer server({{"/a.jpg", a}, {"/b.jpg", b}, {"/c.jpg", c}}, 0ms);
    // As in the window: before a first pass, nothing downloads by itself.
    const auto first = AddRow(server.Url("/a.jpg"), "2000", "a.jpg");
    EXPECT_FALSE(runner_.PassRunning());
    ASSERT_EQ(RunPass(30s), PassOutcome::Completed);
    EXPECT_EQ(State(first), RowState::rowDownloaded);

    // From then on a ready row starts a pass at once; the timer's tick is
    // an hour away.
    const auto second = AddRow(server.Url("/b.jpg"), "2100", "b.jpg");
    EXPECT_TRUE(runner_.PassRunning());
    EXPECT_TRUE(dispatcher_.RunUntil([&] { return State(second) != RowState::rowPending; }, 20s));
    const auto third = AddRow(server.Url("/c.jpg"), "", "c.jpg");
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return !runner_.PassRunning(); }, 20s));
    SizeCame(third, c.size());
    EXPECT_TRUE(dispatcher_.RunUntil([&] { return State(third) != RowState::rowPending; }, 20s));
    EXPECT_TRUE(Saved("b.jpg", b));
    EXPECT_TRUE(Saved("c.jpg", c));

    // "Stop downloads" ends that until a pass has completed again.
    runner_.StopPasses();
    const auto stopped = AddRow(server.Url("/a.jpg"), "2000", "a2.jpg");
    EXPECT_FALSE(runner_.PassRunning());
    EXPECT_EQ(State(stopped), RowState::rowPending);
    // korvel-cli's runner starts on the first ready row.
    runner_.StartWhenReady();
    AddRow(server.Url("/c.jpg"), "2200", "c2.jpg");
    EXPECT_TRUE(runner_.PassRunning());
}

// A server that takes a connection and never answers holds its transfers;
// the workers that free up go to the rows of the other server meanwhile.
TEST_F(ReadyRowsTest, AStuckServerDoesNotHoldBackRowsOfAnotherServer) {
    test::ScriptedServer stuck([](const test::Request&) {
        test::Reply reply;
        reply.hold = true;
        return reply;
    });
    std::map<std::string, std::string> files;
    for (int i = 0; i < 5; ++i) {
        files["/f" + std::to_string(i) + ".jpg"] = Pattern(2000 + 10 * i, 7 + i);
    }
    test::CountingServer fast(files, 0ms);
    for (const char* parallel : {"2", "4"}) {
        SCOPED_TRACE(std::string("Parallel ") + parallel);
        settings_.WriteString(Settings::kSection, Settings::kParallel, parallel);
        rows_.Clear();
        const std::string tag = parallel;
        // The stuck server's rows come first in the list.
        for (int i = 0; i < 4; ++i) {
            AddRow(stuck.Url("/s" + std::to_string(i) + ".jpg"), "3000",
                   "s" + std::to_string(i) + "-" + tag + ".jpg");
        }
        for (const auto& [path, body] : files) {
            AddRow(fast.Url(path), std::to_string(body.size()), tag + path.substr(1));
        }
        ASSERT_TRUE(runner_.StartPass());
        const auto allFastDone = [&] {
            for (const auto& row : rows_.Snapshot()) {
                if (row.url.find(fast.Host()) != std::string::npos &&
                    row.state != RowState::rowDownloaded) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(dispatcher_.RunUntil(allFastDone, 30s));
        for (const auto& [path, body] : files) {
            EXPECT_TRUE(Saved(tag + path.substr(1), body)) << path;
        }
        // The stuck transfers are still where they were.
        EXPECT_TRUE(runner_.PassRunning());
        runner_.StopPasses();
    }
}
