#pragma once

#include <functional>
#include <optional>

#include "app/core/PictureRows.h"
#include "app/core/Settings.h"
#include "downloadbar/TDownBar.h"

namespace korvel::core {

// How a pass ended.
enum class PassOutcome {
    Completed,        // every row of the pass was looked at
    Stopped,          // the program asked it to end (closing)
    ThresholdTooBig,  // ImgSize times 1000 does not fit 32 bits: no row looked at
};

// The minimum size in bytes for an ImgSize value in kilobytes of 1000
// bytes, or nothing when the thousandfold does not fit 32 bits.
std::optional<int> SizeThreshold(int imgSize);

// True when a pass would hand the row to the bar: pending, with a size
// text that reaches `threshold` (a blank size text counts as "0").
bool AwaitsDownload(const PictureRow& row, int threshold);

// One walk over the rows present when it starts, in list order: every
// pending row whose size reaches the minimum of ImgSize is downloaded by
// the bar, one after another, and marked downloaded or failed. A row that
// is deleted meanwhile is passed over. Runs on the download thread.
class DownloadPass {
public:
    DownloadPass(PictureRows& rows, const Settings& settings, downloadbar::TDownBar& bar,
                 std::function<bool()> terminated);

    PassOutcome Run();

private:
    void Visit(std::uint64_t key, int threshold);
    void Fail(std::uint64_t key, const std::string& reason);

    PictureRows& rows_;
    const Settings& settings_;
    downloadbar::TDownBar& bar_;
    std::function<bool()> terminated_;  // true: end the pass before the next row
};

}  // namespace korvel::core
