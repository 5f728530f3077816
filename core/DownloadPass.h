#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/PictureRows.h"
#include "core/Settings.h"
#include "downloadbar/TDownBar.h"

namespace korvel::core {

class ParallelBars;
class PassFeed;

// How a pass ended.
enum class PassOutcome {
    Completed,        // every row of the pass was looked at
    Stopped,          // the program asked it to end (closing)
    ThresholdTooBig,  // ImgSize times 1000 does not fit 32 bits: no row looked at
};

// The minimum size in bytes for an ImgSize value in kilobytes of 1000
// bytes, or nothing when the thousandfold does not fit 32 bits.
std::optional<int> SizeThreshold(int imgSize);

// True when a pass would hand the row to the bar: pending, its size known,
// with a size text that reaches `threshold` (a blank size text counts as "0").
bool AwaitsDownload(const PictureRow& row, int threshold);

// A pass's look at the row `key`: the row when it is to be downloaded now.
// Otherwise nothing, after the pass's rules: a blank size text becomes "0",
// a size text that is no number fails the row; a row below the threshold
// or still awaiting its size stays pending.
std::optional<PictureRow> RowToDownload(PictureRows& rows, std::uint64_t key, int threshold);

// Marks the row failed for `reason`.
void FailRow(PictureRows& rows, std::uint64_t key, const std::string& reason);

// One walk over the rows present when it starts, in list order, and over
// the rows that its feed hands over while it runs: every pending row whose
// size reaches the minimum of ImgSize is downloaded and marked downloaded
// or failed, by the one download loop (ParallelPass).
// With the setting Parallel at 1 (or without parallel bars) that loop has
// one worker on `bar`; above 1, that many on bars of their own. A row that
// is deleted meanwhile is passed over. Runs on the download thread.
class DownloadPass {
public:
    DownloadPass(PictureRows& rows, const Settings& settings, downloadbar::TDownBar& bar,
                 std::function<bool()> terminated, ParallelBars* parallelBars = nullptr,
                 const std::atomic<bool>* cancel = nullptr, PassFeed* feed = nullptr);

    PassOutcome Run();

private:
    PictureRows& rows_;
    const Settings& settings_;
    downloadbar::TDownBar& bar_;
    std::function<bool()> terminated_;  // true: end the pass before the next row
    ParallelBars* parallelBars_;
    const std::atomic<bool>* cancel_;  // the pass-level stop the bars read
    PassFeed* feed_;                   // rows ready later, or null
};

}  // namespace korvel::core
