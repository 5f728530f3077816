#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

namespace korvel::platform {

// The answers after which a server may ask a client to come back later.
constexpr bool AsksToWait(int status) {
    return status == 429 || status == 503;
}

// The wait that a Retry-After value asks for: delay-seconds ("120") or an
// HTTP date, taken relative to `now`; a date in the past asks for no wait.
// None when the value is neither.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::time_t now);

// The wait to keep: the one asked for, at most `cap` (a cap below 0 counts as 0).
std::chrono::seconds CapRetryAfter(std::chrono::seconds asked, std::chrono::seconds cap);

}  // namespace korvel::platform
