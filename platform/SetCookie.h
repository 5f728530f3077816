#pragma once

#include <ctime>
#include <optional>
#include <string_view>

#include "platform/CookiesFile.h"

namespace korvel::platform {

// The cookie that one Set-Cookie value ("name=value; Path=/; Max-Age=60")
// sets, for a request to `url` answered at `now`, for answers that do not
// go through libcurl's cookie engine. None when the value names no cookie
// or its Domain does not cover the host of `url`.
//
// Without Domain the cookie is the host's alone; without Path it goes under
// the request's directory. Max-Age wins over Expires; a cookie that has
// expired already (Max-Age 0, say) replaces one of its name, and then no
// longer goes anywhere. No public-suffix list is consulted.
std::optional<CookieRecord> ParseSetCookie(std::string_view value, std::string_view url,
                                           std::time_t now);

}  // namespace korvel::platform
