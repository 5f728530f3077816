#pragma once

#include <span>
#include <string_view>

namespace korvel::scanner {

// One row of the file-type table: a lower-case extension without its dot
// and a line naming the format.
struct TType {
    std::string_view Extension;
    std::string_view Description;
};

inline constexpr int FileTypeCount = 553;

// The whole table, row 1 first, in ascending order of CompareFileExtensions.
std::span<const TType, FileTypeCount> FileTypeTable();

// The table's ordering: characters compare by code, except that every
// character that is neither a digit nor a letter sorts before the digits and
// the digits before the letters; a proper prefix sorts first. Negative, 0 or
// positive as A sorts before, with or after B.
int CompareFileExtensions(std::string_view A, std::string_view B);

// Row number (1-based) of Ext between rows Lo and Hi, or -1 when it is not
// there. Ext must match byte for byte: callers lower-case it first.
int FindFileType(std::string_view Ext, int Lo, int Hi);

}  // namespace korvel::scanner
