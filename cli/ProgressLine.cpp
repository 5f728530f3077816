/*
 * Draws download progress on one stderr line and keeps the byte count that FetchCommand reports
 * afterwards. GaugeChanged may come from another thread, so mutex_ guards the count and the
 * drawing state. Finish must be called before other output goes to the same stream.
 */
#include "cli/ProgressLine.h"

#include <algorithm>

#include "cli/HumanUnits.h"

namespace korvel::cli {

ProgressLine::ProgressLine(std::FILE* out, bool terminal)
    : out_(out), terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::GaugeChanged(const core::GaugeState& state) {
    std::lock_guard lock(mutex_);
    // The bar sets its position back to 0 when a download ends; the count stays.
    received_ = std::max(received_, state.position);
    if (!terminal_ || state.position == 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The final position is drawn even within the 100 ms throttle, so the line stops at 100% and
    // does not stick at an earlier value.
    const bool last = state.maximum > 0 && state.position >= state.maximum;
    if (drawn_ && !last && now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    Draw(state);
}

void ProgressLine::Draw(const core::GaugeState& state) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The rate is an average since construction, not over the last interval; 2 MiB after 4 s shows
    // 512.0 KiB/s.
    const double rate = seconds > 0 ? static_cast<double>(state.position) / seconds : 0.0;
    const std::string total =
        state.maximum > 0 ? HumanBytes(static_cast<double>(state.maximum)) : std::string("?");
    std::fprintf(out_, "\r%s / %s  %3d%%  %s/s   ",
                 HumanBytes(static_cast<double>(state.position)).c_str(), total.c_str(),
                 state.PercentDone(), HumanBytes(rate).c_str());
    std::fflush(out_);
    drawn_ = true;
}

// Moves to a new line only if a progress line was drawn, so nothing blank is printed off a
// terminal.
void ProgressLine::Finish() {
    std::lock_guard lock(mutex_);
    if (drawn_) {
        std::fputc('\n', out_);
        drawn_ = false;
    }
}

std::int64_t ProgressLine::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

double ProgressLine::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace korvel::cli
