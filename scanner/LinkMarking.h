#pragma once

#include <string>

namespace korvel::scanner {

// One-byte codes written into normalised page text (which holds no byte
// below 32) where a known tag or attribute pattern ends. The attribute codes
// 4 to 7 are also the link kind of a value found after them.
enum TLinkMark : char {
    markHref = 4,
    markValue = 5,
    markSrc = 6,
    markBaseHref = 7,
    markAreaOpen = 14,
    markAreaClose = 16,
};

// Link kind of a value that no attribute marker introduced (a page that
// reports itself).
inline constexpr int LinkKindNone = 32;

// Writes markers into Text, replacing the last character of every match of
// the fourteen patterns (matched against the upper-cased text, which the
// markers never touch). Returns true when at least one marker was written.
bool MarkLinkPatterns(std::string& Text);

// Makes sure two area openings never follow each other without a close
// between them: a second opening turns the character before it into a close.
void RepairAreaMarkers(std::string& Text);

}  // namespace korvel::scanner
