#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korvel::downloadbar {

// The least rate a transfer must keep, as curl's --speed-limit and
// --speed-time: the bytes received are counted against the time spent
// waiting for them, window by window; a window of waiting that brought
// fewer than `bytesPerSecond` times its seconds ends the transfer. Time the
// transfer spends elsewhere (held back by a bandwidth limit, writing the
// file) is not the server's and does not count.
class RateWatch {
public:
    using Duration = std::chrono::steady_clock::duration;

    // A rate or window of 0 watches nothing.
    RateWatch(std::int64_t bytesPerSecond, std::chrono::seconds window);

    // `count` bytes came after `waited`; false when a whole window passed
    // below the rate (BytesInWindow then tells how many came in it).
    bool Note(std::size_t count, Duration waited);
    std::int64_t BytesInWindow() const { return bytes_; }

private:
    std::int64_t rate_;
    Duration window_;
    Duration waited_{};
    std::int64_t bytes_ = 0;
};

}  // namespace korvel::downloadbar
