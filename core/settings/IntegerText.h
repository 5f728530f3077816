#pragma once

#include <optional>
#include <string_view>

#include "platform/AsciiText.h"

namespace korvel::core {

// The settings' integer reading rule: a decimal integer with an optional
// sign, or, for a text longer than two characters that begins with "0x" or
// "0X", the hexadecimal digits after those two. Anything else, and anything
// outside 32 bits, gives `fallback`.
int ReadIntegerText(std::string_view text, int fallback);

// A whole decimal integer with an optional sign (64 bits), or nothing.
std::optional<long long> ParseDecimal(std::string_view text);

// The text without leading and trailing blanks and control characters.
using platform::TrimBlanks;

}  // namespace korvel::core
