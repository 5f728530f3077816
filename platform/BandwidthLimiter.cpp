/*
 * Paces callers on any thread against one shared byte rate. Each call books its block's transfer
 * time on a common timeline under the mutex, then sleeps outside the mutex until that booked time.
 */
#include "platform/BandwidthLimiter.h"

#include <algorithm>
#include <thread>

namespace korvel::platform {

BandwidthLimiter::BandwidthLimiter(std::int64_t bytesPerSecond)
    : bytesPerSecond_(std::max<std::int64_t>(bytesPerSecond, 0)) {}

bool BandwidthLimiter::Take(std::size_t bytes, const std::function<bool()>& cancelled) {
    if (bytesPerSecond_ <= 0 || bytes == 0) {
        return true;
    }
    Clock::time_point until;
    {
        std::lock_guard lock(mutex_);
        const auto cost = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            static_cast<double>(bytes) / static_cast<double>(bytesPerSecond_)));
        // The booking starts from now when the timeline lies in the past, so idle time is never
        // saved. For example, 1000 bytes at 500 per second book 2 s after the later of now and the
        // last booking.
        paidUntil_ = std::max(paidUntil_, Clock::now()) + cost;
        until = paidUntil_;
    }
    while (Clock::now() < until) {
        if (cancelled && cancelled()) {
            // A cancelled wait keeps its booking, so later callers still wait behind it.
            return false;
        }
        std::this_thread::sleep_until(
            std::min(until, Clock::now() + std::chrono::milliseconds(100)));
    }
    return true;
}

}  // namespace korvel::platform
