#include "core/rows/RowStatus.h"

#include "core/settings/IntegerText.h"

namespace korvel::core {

RowStatus StatusOf(const PictureRow& row, std::optional<int> threshold) {
    switch (row.state) {
        case RowState::rowDownloaded:
            return RowStatus::downloaded;
        case RowState::rowFailed:
            return RowStatus::failed;
        case RowState::rowPending:
            break;
    }
    if (row.downloading) {
        return RowStatus::downloading;
    }
    if (row.awaitingSize) {
        return RowStatus::waitingForSize;
    }
    if (!threshold || row.belowPixels) {
        return RowStatus::skipped;
    }
    // A blank size counts as "0", as a pass reads it; a size that is no
    // number stays pending until a pass fails it with its reason.
    const auto text = TrimBlanks(row.sizeText);
    const auto size = ParseDecimal(text.empty() ? "0" : text);
    return size && *size < *threshold ? RowStatus::skipped : RowStatus::pending;
}

int DownloadPercent(const PictureRow& row) {
    if (row.expected <= 0) {
        return 0;
    }
    const auto percent = row.received * 100 / row.expected;
    return static_cast<int>(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
}

}  // namespace korvel::core
