#include "scanner/LinkMarking.h"

#include <array>
#include <string_view>

#include "scanner/HtmlText.h"

namespace korvel::scanner {

namespace {

struct Pattern {
    std::string_view text;
    TLinkMark marker;
};

// When two patterns end on the same character, the later row's marker stays.
constexpr std::array<Pattern, 14> kPatterns{{
    {" HREF=", markHref},
    {" SRC=", markSrc},
    {"<A", markAreaOpen},
    {"/A>", markAreaClose},
    {"A/>", markAreaClose},
    {"<FRAME", markAreaOpen},
    {"</FRAME", markAreaClose},
    {"OPENWIN( ", markHref},
    {"BASE HREF=", markBaseHref},
    {"<OPTION", markAreaOpen},
    {"/OPTION>", markAreaClose},
    {"<APPLET", markAreaOpen},
    {"/APPLET>", markAreaClose},
    {" VALUE=", markValue},
}};

}  // namespace

bool MarkLinkPatterns(std::string& Text) {
    const std::string upper = AsciiUpper(Text);
    // Per pattern, how many of its characters are matched so far. A mismatch
    // restarts the pattern, at its second character when the mismatching one
    // is its first; there is no other backtracking.
    std::array<std::size_t, kPatterns.size()> matched{};
    bool marked = false;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const char c = upper[i];
        for (std::size_t p = 0; p < kPatterns.size(); ++p) {
            const std::string_view pattern = kPatterns[p].text;
            if (pattern[matched[p]] == c) {
                if (++matched[p] == pattern.size()) {
                    Text[i] = kPatterns[p].marker;
                    matched[p] = 0;
                    marked = true;
                }
            } else {
                matched[p] = pattern[0] == c ? 1 : 0;
            }
        }
    }
    return marked;
}

void RepairAreaMarkers(std::string& Text) {
    bool areaOpen = false;
    std::size_t i = 0;
    while (i < Text.size()) {
        if (Text[i] == markAreaOpen) {
            if (!areaOpen) {
                areaOpen = true;
            } else if (i >= 2) {
                // Close the open area just before this opening and walk on
                // from there, so the close clears the flag and this opening
                // sets it again.
                Text[i - 1] = markAreaClose;
                --i;
                continue;
            }
        } else if (Text[i] == markAreaClose) {
            areaOpen = false;
        }
        ++i;
    }
}

}  // namespace korvel::scanner
