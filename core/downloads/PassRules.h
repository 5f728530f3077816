#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/rows/PictureRows.h"
#include "core/settings/Settings.h"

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

// The least width and height in pixels (MinWidth, MinHeight); 0 admits any.
struct PixelMinimum {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool Any() const { return width != 0 || height != 0; }
};

PixelMinimum ReadPixelMinimum(const Settings& settings);

// Marks the row skipped for its pixels, with the reason, when its width or
// height (as its size answer told them) is below the minimum. A picture
// whose dimensions are unknown is never skipped for them.
void ApplyPixelMinimum(PictureRow& row, const PixelMinimum& minimum);

// True when a pass would hand the row to the bar: pending, its size known,
// with a size text that reaches `threshold` (a blank size text counts as "0").
bool AwaitsDownload(const PictureRow& row, int threshold);

// A pass's look at the row `key`: the row when it is to be downloaded now.
// Otherwise nothing, after the pass's rules: a blank size text becomes "0",
// a size text that is no number fails the row; a row below the threshold,
// skipped for its pixels or still awaiting its size stays pending.
std::optional<PictureRow> RowToDownload(PictureRows& rows, std::uint64_t key, int threshold);

// Marks the row failed for `reason`.
void FailRow(PictureRows& rows, std::uint64_t key, const std::string& reason);

}  // namespace korvel::core
