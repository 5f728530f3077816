#pragma once

#include <optional>

#include "core/rows/PictureRow.h"

namespace korvel::core {

// What a row is doing, as a user reads it in the list.
enum class RowStatus {
    waitingForSize,  // listed, its size question not answered yet
    pending,         // waits for a download pass
    downloading,     // a pass is fetching it now
    downloaded,
    skipped,  // its size is below the minimum (ImgSize; a lower one admits it), or its
              // pixels below MinWidth and MinHeight
    failed,   // the reason is in the row
};

// `threshold`: the minimum size in bytes (SizeThreshold of ImgSize), or
// nothing when ImgSize is too big for any row to reach it.
RowStatus StatusOf(const PictureRow& row, std::optional<int> threshold);

// 0 to 100: how much of a downloading row is in (0 while its length is unknown).
int DownloadPercent(const PictureRow& row);

}  // namespace korvel::core
