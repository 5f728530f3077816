#pragma once

#include <string>
#include <string_view>

namespace korvel::scanner {

// Case changes that touch only the ASCII letters a to z; every other byte,
// including those of 128 and above, stays as it is.
std::string AsciiUpper(std::string_view Text);
std::string AsciiLower(std::string_view Text);

// Prepares page text for pattern matching. Bytes below 32 are dropped (a line
// feed becomes a space when NewlineToSpace is set); with StripQuotes the
// double quote, single quote and comma become spaces; a space is dropped
// after a kept "=" and before an input space or "=". So `href = "x.htm" >`
// becomes `href=x.htm >`: name, "=", the bare value and one ending space.
std::string NormalizeHtmlText(std::string_view Text, bool StripQuotes, bool NewlineToSpace);

}  // namespace korvel::scanner
