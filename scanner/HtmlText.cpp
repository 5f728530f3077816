/*
 * Copies page text into a new string byte by byte, either changing ASCII letter case or dropping
 * and rewriting bytes so it can be matched by patterns.
 */
#include "scanner/HtmlText.h"

namespace korvel::scanner {

std::string AsciiUpper(std::string_view Text) {
    std::string result(Text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            // Shifting by the gap between 'a' and 'A' works because both letter runs are
            // contiguous in ASCII.
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

std::string AsciiLower(std::string_view Text) {
    std::string result(Text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

std::string NormalizeHtmlText(std::string_view Text, bool StripQuotes, bool NewlineToSpace) {
    std::string result;
    result.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        char c = Text[i];
        // The cast keeps bytes of 128 and above, which are negative where char is signed, among
        // the kept bytes.
        if (static_cast<unsigned char>(c) < 32) {
            if (c != '\n' || !NewlineToSpace) {
                continue;  // tabs, returns and (for link scanning) line feeds vanish
            }
            c = ' ';
        }
        if (StripQuotes && (c == '"' || c == '\'' || c == ',')) {
            c = ' ';
        }
        if (c == ' ') {
            // The output is checked, so a quote turned into a space right after '=' goes too: in
            // `= "x"` both the space and the quote vanish.
            const bool afterEquals = !result.empty() && result.back() == '=';
            // The next character is judged as written, before its own conversion.
            const bool beforeSpaceOrEquals =
                i + 1 < Text.size() && (Text[i + 1] == ' ' || Text[i + 1] == '=');
            if (afterEquals || beforeSpaceOrEquals) {
                continue;
            }
        }
        result.push_back(c);
    }
    return result;
}

}  // namespace korvel::scanner
