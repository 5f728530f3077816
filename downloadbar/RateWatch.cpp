/*
 * Adds up the bytes and the waiting time of each receive until a window has passed, then checks
 * that sum against the rate.
 */
#include "downloadbar/RateWatch.h"

namespace korvel::downloadbar {

RateWatch::RateWatch(std::int64_t bytesPerSecond, std::chrono::seconds window)
    : rate_(bytesPerSecond), window_(window) {}

bool RateWatch::Note(std::size_t count, Duration waited) {
    if (rate_ <= 0 || window_ <= Duration::zero()) {
        return true;
    }
    waited_ += waited;
    bytes_ += static_cast<std::int64_t>(count);
    if (waited_ < window_) {
        return true;
    }
    const double seconds = std::chrono::duration<double>(waited_).count();
    // With a rate of 1000, a 10 s window and 9000 bytes in 10.5 s, 9000 < 10500 gives false; the
    // counts stay for BytesInWindow.
    if (static_cast<double>(bytes_) < static_cast<double>(rate_) * seconds) {
        return false;
    }
    waited_ = Duration::zero();
    bytes_ = 0;
    return true;
}

}  // namespace korvel::downloadbar
