#include "platform/RetryAfter.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

#include "platform/AsciiText.h"

namespace korvel::platform {

namespace {

// A day is far beyond any cap; larger numbers stop there, so that no digit
// string can overflow.
constexpr std::int64_t kLongestWait = 24 * 60 * 60;

}  // namespace

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::time_t now) {
    const std::string_view text = TrimBlanks(value);
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int64_t seconds = 0;
        for (char digit : text) {
            seconds = std::min<std::int64_t>(seconds * 10 + (digit - '0'), kLongestWait);
        }
        return std::chrono::seconds(seconds);
    }
    // libcurl reads the three date forms HTTP allows (IMF-fixdate, RFC 850,
    // asctime); it gives -1 for anything else.
    const std::time_t when = curl_getdate(std::string(text).c_str(), nullptr);
    if (when == -1) {
        return std::nullopt;
    }
    const std::int64_t seconds = static_cast<std::int64_t>(when) - static_cast<std::int64_t>(now);
    return std::chrono::seconds(std::clamp<std::int64_t>(seconds, 0, kLongestWait));
}

std::chrono::seconds CapRetryAfter(std::chrono::seconds asked, std::chrono::seconds cap) {
    return std::clamp(asked, std::chrono::seconds(0), std::max(cap, std::chrono::seconds(0)));
}

}  // namespace korvel::platform
