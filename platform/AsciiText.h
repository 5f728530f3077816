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
// True when `a` and `b` are equal after folding.
bool AsciiEqualFolded(std::string_view a, std::string_view b);
// True when `text` begins with `prefix` after folding.
bool AsciiStartsWithFolded(std::string_view text, std::string_view prefix);

// `folder` with one "/" at its end ("" gives "/").
std::string WithTrailingSlash(std::string folder);

// The server of a URL: the text between "://" (or the start) and the path,
// query or fragment, without user information, in lower case
// ("127.0.0.1:8080").
std::string UrlHost(std::string_view url);

}  // namespace korvel::platform
