#include "app/RowSpeeds.h"

namespace korvel::app {

void TRowSpeeds::Sample(std::uint64_t key, std::int64_t received, Clock::time_point at) {
    auto& points = samples_[key];
    if (!points.empty() && received < points.back().received) {
        points.clear();
    }
    points.push_back({at, received});
    // Keep one point at or before the window's start, so that the measure
    // spans the whole window once the row has been in transfer that long.
    while (points.size() > 2 && at - points[1].at >= kWindow) {
        points.pop_front();
    }
}

std::optional<double> TRowSpeeds::Speed(std::uint64_t key, Clock::time_point now) const {
    const auto found = samples_.find(key);
    if (found == samples_.end() || found->second.empty()) {
        return std::nullopt;
    }
    const Point& first = found->second.front();
    const Point& last = found->second.back();
    const auto span = now - first.at;
    if (span < kLeast) {
        return std::nullopt;
    }
    const double seconds = std::chrono::duration<double>(span).count();
    return static_cast<double>(last.received - first.received) / seconds;
}

}  // namespace korvel::app
