/*
 * Decides which rows a download pass takes, and starts the pass. SizeThreshold turns the ImgSize
 * setting into bytes, and AwaitsDownload and RowToDownload apply the pending and size rules to one
 * row. RowToDownload also writes back to the rows, turning a blank size into "0" or failing the
 * row. DownloadPass::Run hands the keys present at its start to a ParallelPass, using several bars
 * or the one bar wrapped in OwnBar.
 */
#include "core/DownloadPass.h"

#include <limits>

#include "core/IntegerText.h"
#include "core/ParallelBars.h"
#include "core/ParallelPass.h"

namespace korvel::core {

std::optional<int> SizeThreshold(int imgSize) {
    // The product is widened to 64 bits so it cannot overflow; e.g. 3000000 gives 3000000000,
    // above the int maximum, so nothing is returned.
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
    // A text that is no number only makes this false; unlike RowToDownload, it does not fail the
    // row.
    const auto size = ParseDecimal(text.empty() ? "0" : text);
    return size && *size >= threshold;
}

std::optional<PictureRow> RowToDownload(PictureRows& rows, std::uint64_t key, int threshold) {
    auto row = rows.Get(key);
    if (!row || row->state != RowState::rowPending || row->awaitingSize) {
        return std::nullopt;
    }
    if (TrimBlanks(row->sizeText).empty()) {
        // Both the stored row and the local copy get "0", so the parse below and later looks see
        // the same text.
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

DownloadPass::DownloadPass(PictureRows& rows, const Settings& settings, downloadbar::TDownBar& bar,
                           std::function<bool()> terminated, ParallelBars* parallelBars,
                           const std::atomic<bool>* cancel, PassFeed* feed)
    : rows_(rows),
      settings_(settings),
      bar_(bar),
      terminated_(std::move(terminated)),
      parallelBars_(parallelBars),
      cancel_(cancel),
      feed_(feed) {}

PassOutcome DownloadPass::Run() {
    // Without ImgSize, the -1 default gives a threshold of -1000, so any parsed size, 0 included,
    // qualifies.
    const auto threshold =
        SizeThreshold(settings_.ReadInteger(Settings::kSection, Settings::kImgSize, -1));
    if (!threshold) {
        return PassOutcome::ThresholdTooBig;
    }
    const int parallel = settings_.ParallelDownloads();
    // The rows of this moment; rows added later are left to the next pass.
    const auto keys = rows_.Keys();
    // Parallel bars are used only when more than one download is asked for and bars were given;
    // otherwise a single worker uses the one bar.
    if (parallel > 1 && parallelBars_ != nullptr) {
        parallelBars_->Prepare(bar_, parallel);
        return ParallelPass(rows_, *parallelBars_, parallel, *threshold, terminated_, cancel_)
            .Run(keys, feed_);
    }
    OwnBar own(bar_);
    return ParallelPass(rows_, own, 1, *threshold, terminated_, cancel_).Run(keys, feed_);
}

}  // namespace korvel::core
