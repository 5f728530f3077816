/*
 * Tests how a picture row's state, size text and minimum size give its shown status and percent.
 * It also checks how CountDownloads adds rows into totals, how DownloadProgress turns successive
 * totals into a speed, a time left and a one-time "all done" signal, and how SearchState tracks
 * phases and figures. Row and Downloading build the rows that the tests feed in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/downloads/DownloadProgress.h"
#include "core/rows/RowStatus.h"
#include "core/search/SearchState.h"

using namespace std::chrono_literals;
using namespace korvel::core;

namespace {

// Builds a row with only its size text and state set; the state defaults to pending.
PictureRow Row(const std::string& size, RowState state = RowState::rowPending) {
    PictureRow row;
    row.sizeText = size;
    row.state = state;
    return row;
}

// The expected length is parsed with std::stoll, so the size must be numeric. A size of "0" leaves
// the length unknown.
PictureRow Downloading(const std::string& size, std::int64_t received) {
    PictureRow row = Row(size);
    row.downloading = true;
    row.received = received;
    row.expected = std::stoll(size);
    return row;
}

TEST(RowStatusTest, StatusFollowsStateSizeAndMinimum) {
    PictureRow waiting = Row("");
    waiting.awaitingSize = true;
    struct Case {
        PictureRow row;
        std::optional<int> threshold;
        RowStatus status;
    };
    const std::vector<Case> cases = {
        {waiting, 0, RowStatus::waitingForSize},
        {Row("5000"), 5000, RowStatus::pending},
        {Row("4999"), 5000, RowStatus::skipped},
        {Row("-1"), 0, RowStatus::skipped},  // no length is below a minimum of 0
        {Row(""), 0, RowStatus::pending},    // a blank size reads as "0"
        {Row("x1"), 0, RowStatus::pending},  // a pass fails it, with its reason
        {Row("10"), std::nullopt, RowStatus::skipped},
        {Downloading("100", 50), 0, RowStatus::downloading},
        {Row("10", RowState::rowDownloaded), 5000, RowStatus::downloaded},
        {Row("10", RowState::rowFailed), 0, RowStatus::failed},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(StatusOf(cases[i].row, cases[i].threshold), cases[i].status) << "case " << i;
    }
    // 50 bytes received of 200 expected gives 25 percent.
    EXPECT_EQ(DownloadPercent(Downloading("200", 50)), 25);
    EXPECT_EQ(DownloadPercent(Downloading("0", 50)), 0);  // length unknown
}

TEST(DownloadProgressTest, TotalsCountTheFilesToDownloadAndTheirBytes) {
    const std::vector<PictureRow> rows = {
        Row("1000", RowState::rowDownloaded),
        Downloading("400", 100),
        Row("300"),
        Row("10"),  // below the minimum: not a file to download
        Row("50", RowState::rowFailed),
    };
    // With a minimum of 100, the "10" row is not counted. That leaves four files, one of them
    // failed: its 50 bytes still join bytesTotal but add nothing to bytesDone. Two are left: the
    // downloading one and the pending 300.
    const auto totals = CountDownloads(rows, 100);
    EXPECT_EQ(totals.files, 4);
    EXPECT_EQ(totals.downloaded, 1);
    EXPECT_EQ(totals.downloading, 1);
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(totals.Left(), 2);
    EXPECT_EQ(totals.bytesTotal, 1000 + 400 + 300 + 50);
    // bytesDone is the downloaded file's full 1000 plus the 100 received so far by the downloading
    // row.
    EXPECT_EQ(totals.bytesDone, 1000 + 100);
}

TEST(DownloadProgressTest, SpeedTimeLeftAndTheEndOfTheDownloads) {
    DownloadProgress progress;
    const auto t0 = DownloadProgress::Clock::time_point{} + 100s;
    DownloadTotals totals{.files = 2, .downloading = 1, .bytesTotal = 3000, .bytesDone = 0};
    // The first update has no earlier sample, so the speed is 0 and there is no time left.
    EXPECT_FALSE(progress.Update(totals, t0));
    EXPECT_EQ(progress.BytesPerSecond(), 0);
    EXPECT_FALSE(progress.TimeLeft());

    totals.bytesDone = 1000;
    EXPECT_FALSE(progress.Update(totals, t0 + 2s));
    // 1000 bytes over 2 seconds gives 500 bytes per second. The 2000 bytes still missing at that
    // rate give the 4 seconds left.
    EXPECT_DOUBLE_EQ(progress.BytesPerSecond(), 500);
    EXPECT_EQ(progress.TimeLeft(), 4s);
    EXPECT_FALSE(progress.AllDone());

    // One downloaded, one failed: the downloads have ended, said once.
    totals = {.files = 2, .downloaded = 1, .failed = 1, .bytesTotal = 3000, .bytesDone = 2000};
    // Update returns true only on the update where the downloads end. The next call at 182 returns
    // false while AllDone stays true.
    EXPECT_TRUE(progress.Update(totals, t0 + 3s));
    EXPECT_TRUE(progress.AllDone());
    EXPECT_FALSE(progress.Update(totals, t0 + 4s));
    EXPECT_TRUE(progress.AllDone());

    // Pending rows that nothing downloads are not an end.
    DownloadProgress idle;
    EXPECT_FALSE(idle.Update({.files = 3}, t0));
    // Neither totals with no downloading rows nor empty totals count as an end.
    EXPECT_FALSE(idle.Update({}, t0 + 1s));
    EXPECT_FALSE(idle.AllDone());
}

TEST(SearchStateTest, FiguresOfASearchThatEndsOrIsStopped) {
    SearchState state;
    int changes = 0;
    state.OnChanged = [&] { ++changes; };
    const auto t0 = SearchState::Clock::time_point{} + 50s;
    EXPECT_EQ(state.Phase(), SearchPhase::idle);
    state.LinkFound("ignored", true);  // no search yet
    EXPECT_EQ(state.Figures(t0).linksFound, 0);

    state.Started(t0);
    state.Stats(2, 1, 1, 3);
    state.LinkFound("127.0.0.1:8080", false);
    state.LinkFound("127.0.0.1:8080", true);
    auto figures = state.Figures(t0 + 1500ms);
    EXPECT_EQ(state.Phase(), SearchPhase::searching);
    EXPECT_EQ(figures.pagesFetched, 3);
    EXPECT_EQ(figures.pagesQueued, 4);
    EXPECT_EQ(figures.currentHost, "127.0.0.1:8080");
    EXPECT_EQ(figures.linksFound, 2);
    EXPECT_EQ(figures.picturesFound, 1);
    EXPECT_EQ(figures.elapsed, 1500ms);

    state.Ended(t0 + 2s);
    EXPECT_EQ(state.Phase(), SearchPhase::done);
    EXPECT_EQ(state.Figures(t0 + 9s).elapsed, 2s);  // fixed at the end
    EXPECT_EQ(state.Figures().pagesQueued, 0);
    // Five changes: Started, Stats, the two LinkFound calls and Ended. The LinkFound before
    // Started changes nothing.
    EXPECT_EQ(changes, 5);

    state.Started(t0 + 10s);
    // A new start clears the figures of the search before it.
    EXPECT_EQ(state.Figures(t0 + 10s).picturesFound, 0);
    state.StopRequested();
    // A stop asked for before the end makes the phase stopped instead of done.
    state.Ended(t0 + 11s);
    EXPECT_EQ(state.Phase(), SearchPhase::stopped);
}

}  // namespace

namespace {

// A pass quicker than the look: the files ended between two updates.
TEST(DownloadProgressTest, DownloadsThatEndedBetweenTwoLooksEndInAllDone) {
    DownloadProgress progress;
    const auto t0 = DownloadProgress::Clock::time_point{} + 100s;
    EXPECT_FALSE(progress.Update({.files = 2, .bytesTotal = 300}, t0));
    // The totals jump from nothing finished to all finished in one update, and this still reports
    // the end.
    EXPECT_TRUE(progress.Update(
        {.files = 2, .downloaded = 1, .failed = 1, .bytesTotal = 300, .bytesDone = 200}, t0 + 1s));
    EXPECT_TRUE(progress.AllDone());
}

}  // namespace
