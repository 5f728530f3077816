/*
 * Picks the picture rows to download and drives the bar through them one at a time. Run turns
 * ImgSize into a byte threshold once per pass, then visits each row key, asking terminated_ before
 * every one. Visit reads the row afresh and hands a pending row whose size reaches the threshold
 * to the bar. It then records the row as downloaded or failed through rows_.Update.
 */
#include "app/core/DownloadPass.h"

#include <limits>

#include "app/core/IntegerText.h"

namespace korvel::core {

std::optional<int> SizeThreshold(int imgSize) {
    // Widened before multiplying. An ImgSize of 3000000 gives 3000000000, which is past
    // 2147483647, so the result is nothing. The unset default of -1 gives -1000, which any size of
    // 0 or more reaches.
    const long long bytes = static_cast<long long>(imgSize) * 1000;
    if (bytes < std::numeric_limits<int>::min() || bytes > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(bytes);
}

bool AwaitsDownload(const PictureRow& row, int threshold) {
    if (row.state != RowState::rowPending) {
        return false;
    }
    const auto text = TrimBlanks(row.sizeText);
    // An unparsable size text gives false here, whereas Visit marks such a row failed.
    const auto size = ParseDecimal(text.empty() ? "0" : text);
    return size && *size >= threshold;
}

DownloadPass::DownloadPass(PictureRows& rows, const Settings& settings, downloadbar::TDownBar& bar,
                           std::function<bool()> terminated)
    : rows_(rows), settings_(settings), bar_(bar), terminated_(std::move(terminated)) {}

PassOutcome DownloadPass::Run() {
    const auto threshold =
        SizeThreshold(settings_.ReadInteger(Settings::kSection, Settings::kImgSize, -1));
    if (!threshold) {
        return PassOutcome::ThresholdTooBig;
    }
    // The rows of this moment; rows added later are left to the next pass.
    for (const auto key : rows_.Keys()) {
        // A stop is seen only between rows here, so a row already being visited finishes first.
        if (terminated_()) {
            return PassOutcome::Stopped;
        }
        Visit(key, *threshold);
    }
    return PassOutcome::Completed;
}

void DownloadPass::Visit(std::uint64_t key, int threshold) {
    auto row = rows_.Get(key);
    // A key whose row was deleted since Keys() was taken, or that was already downloaded or
    // failed, is passed over.
    if (!row || row->state != RowState::rowPending) {
        return;
    }
    if (TrimBlanks(row->sizeText).empty()) {
        // A blank size is stored as 0 and set on the row in hand too, so the parse below and the
        // list agree.
        rows_.Update(key, [](PictureRow& r) { r.sizeText = "0"; });
        row->sizeText = "0";
    }
    const auto size = ParseDecimal(TrimBlanks(row->sizeText));
    if (!size) {
        Fail(key, "the size \"" + row->sizeText + "\" of " + row->url + " is not a number");
        return;
    }
    if (*size < threshold) {
        return;  // stays pending: a lower minimum may admit it later
    }
    bar_.SetHttpServerFileName(row->url);
    bar_.SetLocalFileName(row->savePath);
    if (bar_.HttpIsDownLoad()) {
        rows_.Update(key, [](PictureRow& r) { r.state = RowState::rowDownloaded; });
    } else if (terminated_()) {
        // Stopped for closing: not a failure; the partial file is resumed later.
    } else {
        // When the bar gives no error text, the reason names the address instead.
        Fail(key, bar_.LastError().empty() ? "the download of " + row->url + " failed"
                                           : bar_.LastError());
    }
}

void DownloadPass::Fail(std::uint64_t key, const std::string& reason) {
    rows_.Update(key, [&reason](PictureRow& r) {
        r.state = RowState::rowFailed;
        r.reason = reason;
    });
}

}  // namespace korvel::core
