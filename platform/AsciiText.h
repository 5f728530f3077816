#pragma once

#include <string>
#include <string_view>

namespace korvel::platform {

// Case folding of the program's byte strings: only the ASCII letters A to Z
// change; every other byte (UTF-8 included) stays as it is.
constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLowerCase(std::string_view text);
// The value of a hex digit (0-9, a-f, A-F), or -1 for any other byte.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
// True when `a` and `b` are equal after folding.
bool AsciiEqualFolded(std::string_view a, std::string_view b);
// True when `text` begins with `prefix` after folding.
bool AsciiStartsWithFolded(std::string_view text, std::string_view prefix);

// `folder` with one "/" at its end ("" gives "/").
std::string WithTrailingSlash(std::string folder);

// `text` without the blanks at its ends: spaces and every control byte
// below them (tabs and line breaks included), as the settings' reading rule
// and the HTTP header grammar both allow.
std::string_view TrimBlanks(std::string_view text);

// Appends "%XX" (upper-case hex digits) for `byte`.
void AppendPercentEscape(std::string& out, unsigned char byte);
// `text` with every byte for which `escape` holds written as "%XX".
template <typename Escape>
std::string PercentEncode(std::string_view text, Escape escape) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (escape(byte)) {
            AppendPercentEscape(encoded, byte);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace korvel::platform
