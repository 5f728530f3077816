#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

namespace korvel::app {

// The speed of each row in transfer, from the bytes it had received at the
// times the list saw it change: the bytes over the last few seconds, so that
// the figure follows a change of pace without jumping at every report.
class TRowSpeeds {
public:
    using Clock = std::chrono::steady_clock;
    // The span the speed is measured over, and the least span that gives one.
    static constexpr std::chrono::milliseconds kWindow{3000};
    static constexpr std::chrono::milliseconds kLeast{500};

    // The row `key` had `received` bytes at `at`. Fewer bytes than before
    // (a new try from the start) begin a new measure.
    void Sample(std::uint64_t key, std::int64_t received, Clock::time_point at);
    // Bytes per second at `now`: the bytes since the oldest kept sample over
    // the time since it, so that a stalled transfer slows down to 0. Nothing
    // until kLeast has passed since the first sample.
    std::optional<double> Speed(std::uint64_t key, Clock::time_point now) const;
    // The row is no longer in transfer.
    void Forget(std::uint64_t key) { samples_.erase(key); }
    void Clear() { samples_.clear(); }

private:
    struct Point {
        Clock::time_point at;
        std::int64_t received;
    };
    std::unordered_map<std::uint64_t, std::deque<Point>> samples_;
};

}  // namespace korvel::app
