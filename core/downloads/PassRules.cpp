/*
 * Applies a download pass's admission rules to picture rows: it turns ImgSize into a byte
 * threshold, marks rows below the pixel minimum, and decides which pending rows go to the bar now.
 * AwaitsDownload only tests a row it is given. RowToDownload reads and writes the shared
 * PictureRows: it stores a blank size back as "0" and fails a row whose size is no number.
 */
#include "core/downloads/PassRules.h"

#include <limits>

#include "core/settings/IntegerText.h"

namespace korvel::core {

std::optional<int> SizeThreshold(int imgSize) {
    // The product is taken in 64 bits, so it cannot overflow before the range check; for example
    // 3000000 gives 3000000000, above the int maximum, so nothing is returned.
    const long long bytes = static_cast<long long>(imgSize) * 1000;
    if (bytes < std::numeric_limits<int>::min() || bytes > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(bytes);
}

PixelMinimum ReadPixelMinimum(const Settings& settings) {
    const auto side = [&settings](const char* key) {
        const int value = settings.ReadInteger(Settings::kSection, key, 0);
        // A zero or negative setting becomes 0, which admits any width or height on that side.
        return value > 0 ? static_cast<std::uint32_t>(value) : 0U;
    };
    return {side(Settings::kMinWidth), side(Settings::kMinHeight)};
}

void ApplyPixelMinimum(PictureRow& row, const PixelMinimum& minimum) {
    // A row already downloaded or failed, or with a dimension of 0 (unknown), is left alone; for
    // example 640x480 against a minimum of 800x0 is marked, since 640 < 800.
    if (row.state != RowState::rowPending || row.width == 0 || row.height == 0 ||
        (row.width >= minimum.width && row.height >= minimum.height)) {
        return;
    }
    row.belowPixels = true;
    row.reason = "the picture is " + std::to_string(row.width) + "x" + std::to_string(row.height) +
                 " pixels, below the least width and height " + std::to_string(minimum.width) +
                 "x" + std::to_string(minimum.height);
}

bool AwaitsDownload(const PictureRow& row, int threshold) {
    if (row.state != RowState::rowPending || row.awaitingSize || row.belowPixels) {
        return false;
    }
    const auto text = TrimBlanks(row.sizeText);
    const auto size = ParseDecimal(text.empty() ? "0" : text);
    return size && *size >= threshold;
}

std::optional<PictureRow> RowToDownload(PictureRows& rows, std::uint64_t key, int threshold) {
    auto row = rows.Get(key);
    if (!row || row->state != RowState::rowPending || row->awaitingSize || row->belowPixels) {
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
