#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace korvel::platform {

// A limit on the bytes per second that the downloads sharing it receive
// together, on any thread: each block received is paid for by waiting
// until the limit allows it. A pause of the downloads earns no burst
// later: unused time is not saved up.
class BandwidthLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // 0 or less: no limit.
    explicit BandwidthLimiter(std::int64_t bytesPerSecond = 0);
    BandwidthLimiter(const BandwidthLimiter&) = delete;
    BandwidthLimiter& operator=(const BandwidthLimiter&) = delete;

    std::int64_t BytesPerSecond() const { return bytesPerSecond_; }

    // Waits until `bytes` more are within the limit. False when `cancelled`
    // came true while waiting (it is asked at least every 100 ms).
    bool Take(std::size_t bytes, const std::function<bool()>& cancelled = {});

private:
    const std::int64_t bytesPerSecond_;
    std::mutex mutex_;
    Clock::time_point paidUntil_{};  // the time by which every byte taken is within the limit
};

}  // namespace korvel::platform
