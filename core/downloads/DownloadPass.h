#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/downloads/PassRules.h"
#include "core/rows/PictureRows.h"
#include "core/settings/Settings.h"
#include "downloadbar/TDownBar.h"

namespace korvel::core {

class ParallelBars;
class PassFeed;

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

    // Only the rows of `keys` ("download selected"), and none that the feed
    // would hand over; before Run.
    void TakeOnly(std::vector<std::uint64_t> keys) { only_ = std::move(keys); }

    PassOutcome Run();

private:
    PictureRows& rows_;
    const Settings& settings_;
    downloadbar::TDownBar& bar_;
    std::function<bool()> terminated_;  // true: end the pass before the next row
    ParallelBars* parallelBars_;
    const std::atomic<bool>* cancel_;  // the pass-level stop the bars read
    PassFeed* feed_;                   // rows ready later, or null
    std::optional<std::vector<std::uint64_t>> only_;
};

}  // namespace korvel::core
