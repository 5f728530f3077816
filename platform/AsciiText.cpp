/*
 * Byte-wise ASCII helpers over string views: case folding and folded comparison, trimming of blank
 * bytes, and percent escaping. AsciiLower and HexDigitValue live inline in the header.
 */
#include "platform/AsciiText.h"

namespace korvel::platform {

std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = AsciiLower(c);
    }
    return lower;
}

bool AsciiEqualFolded(std::string_view a, std::string_view b) {
    // The sizes are compared first, so a folded match over the whole of b means the texts are
    // equal.
    return a.size() == b.size() && AsciiStartsWithFolded(a, b);
}

bool AsciiStartsWithFolded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    // Only prefix.size() bytes are compared, so an empty prefix matches any text.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string_view TrimBlanks(std::string_view text) {
    // The cast to unsigned keeps bytes 0x80 and above (UTF-8) from reading as negative, and so
    // from counting as blank.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void AppendPercentEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    // The high nibble comes first, then the low one: byte 0x2F gives "%2F".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace korvel::platform
