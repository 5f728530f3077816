#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/rows/PictureRows.h"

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

}  // namespace korvel::core
