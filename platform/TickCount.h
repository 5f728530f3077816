#pragma once

#include <chrono>
#include <cstdint>

namespace korvel::platform {

// Milliseconds of a monotonic clock, wrapping like the 32-bit system tick.
inline std::uint32_t GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace korvel::platform
