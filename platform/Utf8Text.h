#pragma once

#include <cstddef>
#include <string_view>

namespace korvel::platform {

// Length of the well-formed UTF-8 sequence that starts at Text[At], or 0
// when the byte there does not start one: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t At);

// True when the whole of `Text` is well-formed UTF-8.
bool IsUtf8(std::string_view Text);

}  // namespace korvel::platform
