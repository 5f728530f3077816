#include "cli/PassProgress.h"

namespace korvel::cli {

PassProgress::PassProgress(std::FILE* out, bool terminal, const downloadbar::TDownBar& bar,
                           std::size_t total)
    : out_(out), terminal_(terminal), bar_(bar), total_(total) {}

void PassProgress::GaugeChanged(const downloadbar::GaugeState& state) {
    if (!terminal_ || state.position == 0) {
        return;  // the bar returns to 0 between files
    }
    std::lock_guard lock(mutex_);
    const int percent = state.PercentDone();
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && (percent == lastPercent_ || now - lastDraw_ < std::chrono::milliseconds(100))) {
        return;
    }
    lastPercent_ = percent;
    lastDraw_ = now;
    // The bar's address is set on this thread before the download starts.
    std::fprintf(out_, "\r[%zu/%zu] %3d%%  %s\033[K", finished_ + 1, total_, percent,
                 bar_.HttpServerFileName().c_str());
    std::fflush(out_);
    drawn_ = true;
}

void PassProgress::RowChanged(std::size_t, const core::PictureRow& row) {
    std::lock_guard lock(mutex_);
    if (row.state == core::RowState::rowDownloaded) {
        EndLine();
        ++finished_;
        std::fprintf(out_, "[%zu/%zu] downloaded %s\n", finished_, total_, row.savePath.c_str());
    } else if (row.state == core::RowState::rowFailed) {
        EndLine();
        ++finished_;
        std::fprintf(out_, "[%zu/%zu] failed: %s\n", finished_, total_, row.reason.c_str());
    }
}

void PassProgress::EndLine() {
    if (drawn_) {
        std::fputs("\r\033[K", out_);
        drawn_ = false;
        lastPercent_ = -1;
    }
}

}  // namespace korvel::cli
