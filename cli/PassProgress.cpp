/*
 * Serves two kinds of callers that share state under mutex_: download threads call GaugeChanged,
 * and the main thread calls RowAdded and RowChanged. A row enters counted_ once AwaitsDownload
 * holds for it, and enters ended_ when it leaves the pending state. The in-place line shows the
 * position ended+1 out of counted. EndLine clears that line before each permanent line so the two
 * never mix.
 */
#include "cli/PassProgress.h"

#include "core/downloads/DownloadPass.h"

namespace korvel::cli {

PassProgress::PassProgress(std::FILE* out, bool terminal, int threshold,
                           std::function<std::string()> shownUrl)
    : out_(out), terminal_(terminal), threshold_(threshold), shownUrl_(std::move(shownUrl)) {}

void PassProgress::GaugeChanged(const core::GaugeState& state) {
    if (!terminal_ || state.position == 0) {
        return;  // the bar returns to 0 between files
    }
    std::lock_guard lock(mutex_);
    const int percent = state.PercentDone();
    const auto now = std::chrono::steady_clock::now();
    // After the first draw, a redraw needs both a new percentage and at least 100 ms since the
    // last one.
    if (drawn_ && (percent == lastPercent_ || now - lastDraw_ < std::chrono::milliseconds(100))) {
        return;
    }
    lastPercent_ = percent;
    lastDraw_ = now;
    // "\033[K" erases the rest of the line, so a shorter URL leaves no tail of the previous one.
    std::fprintf(out_, "\r[%zu/%zu] %3d%%  %s\033[K", ended_.size() + 1, counted_.size(), percent,
                 shownUrl_().c_str());
    std::fflush(out_);
    drawn_ = true;
}

void PassProgress::RowAdded(std::size_t, const core::PictureRow& row) {
    std::lock_guard lock(mutex_);
    Count(row);
}

void PassProgress::RowChanged(std::size_t, const core::PictureRow& row) {
    std::lock_guard lock(mutex_);
    Count(row);
    // Only the rows that awaited download end here, each once.
    if (row.state == core::RowState::rowPending || counted_.count(row.key) == 0 ||
        !ended_.insert(row.key).second) {
        return;
    }
    EndLine();
    if (row.state == core::RowState::rowDownloaded) {
        std::fprintf(out_, "[%zu/%zu] downloaded %s\n", ended_.size(), counted_.size(),
                     row.savePath.c_str());
    } else {
        std::fprintf(out_, "[%zu/%zu] failed: %s\n", ended_.size(), counted_.size(),
                     row.reason.c_str());
    }
}

void PassProgress::Count(const core::PictureRow& row) {
    if (core::AwaitsDownload(row, threshold_)) {
        counted_.insert(row.key);
    }
}

void PassProgress::EndLine() {
    if (drawn_) {
        std::fputs("\r\033[K", out_);
        drawn_ = false;
        // -1 is never a real percentage, so the next file's first gauge change draws even at the
        // same percent.
        lastPercent_ = -1;
    }
}

}  // namespace korvel::cli
