/*
 * Formats byte counts and durations into short text for the command line's progress and summary
 * lines.
 */
#include "cli/HumanUnits.h"

#include <array>
#include <cstdio>

namespace korvel::cli {

std::string HumanBytes(double bytes) {
    static constexpr std::array<const char*, 5> kUnits{"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    // Divides by 1024 until the value drops below 1024 or TiB is reached: 1536 gives "1.5 KiB".
    // Plain bytes are shown with no decimals, as in "512 B".
    while (bytes >= 1024.0 && unit + 1 < kUnits.size()) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

std::string HumanSeconds(std::int64_t seconds) {
    char text[32];
    // 3909 s gives 1:05:09 and 187 s gives 3:07. Anything under a minute, including a negative
    // count, takes the "s" form.
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else if (seconds >= 60) {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
    }
    return text;
}

}  // namespace korvel::cli
