#include "core/downloads/PassRules.h"

#include <limits>

#include "core/settings/IntegerText.h"

namespace korvel::core {

std::optional<int> SizeThreshold(int imgSize) {
    const long long bytes = static_cast<long long>(imgSize) * 1000;
    if (bytes < std::numeric_limits<int>::min() || bytes > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(bytes);
}

bool AwaitsDownload(const PictureRow& row, int threshold) {
    if (row.state != RowState::rowPending || row.awaitingSize) {
        return false;
    }
    const auto text = TrimBlanks(row.sizeText);
    const auto size = ParseDecimal(text.empty() ? "0" : text);
    return size && *size >= threshold;
}

std::optional<PictureRow> RowToDownload(PictureRows& rows, std::uint64_t key, int threshold) {
    auto row = rows.Get(key);
    if (!row || row->state != RowState::rowPending || row->awaitingSize) {
        return std::nullopt;
    }
    if (TrimBlanks(row->sizeText).empty()) {
        rows.Update(key, [](PictureRow& r) { r.sizeText = "0"; });
        row->sizeText = "0";
    }
    const auto size = ParseDecimal(TrimBlanks(row->sizeText));
    if (!size) {
        FailRow(rows, key,
                "the size \"" + row->sizeText + "\" of " + row->url + " is not a number");
        return std::nullopt;
    }
    if (*size < threshold) {
        return std::nullopt;  // stays pending: a lower minimum may admit it later
    }
    return row;
}

void FailRow(PictureRows& rows, std::uint64_t key, const std::string& reason) {
    rows.Update(key, [&reason](PictureRow& r) {
        r.state = RowState::rowFailed;
        r.reason = reason;
        r.downloading = false;
    });
}

}  // namespace korvel::core
