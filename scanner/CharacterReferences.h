#pragma once

#include <string>
#include <string_view>

namespace korvel::scanner {

// An attribute value as a browser reads it (the HTML5 rules for a
// reference in an attribute):
// - a named reference of the HTML5 table becomes its text, the longest name
//   that matches winning; a name written without its ";" counts only where
//   the table has it so (&amp, &copy) and not before "=" or a letter or digit
//   (so "?a=1&copy=2" keeps its "&copy");
// - &#NN; and &#xHH; become their character in UTF-8, the ";" optional;
//   0, surrogates and numbers past U+10FFFF give U+FFFD, 128 to 159 the
//   windows-1252 characters browsers read there;
// - a NUL byte becomes U+FFFD; any other "&" stays as written.
// Returns Value itself when it holds neither "&" nor NUL, otherwise a view
// of Buffer, which holds the decoded text.
std::string_view DecodeCharacterReferences(std::string_view Value, std::string& Buffer);

}  // namespace korvel::scanner
