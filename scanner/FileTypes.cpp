/*
 * Orders and looks up file extensions in the sorted file-type table. CharRank lifts digits and
 * letters above every raw byte value, and CompareFileExtensions compares rank by rank.
 * FindFileType binary-searches rows Lo to Hi with that same ordering.
 */
#include "scanner/FileTypes.h"

#include <algorithm>

namespace korvel::scanner {

namespace {

// Sort key of one character under the table's ordering.
int CharRank(unsigned char c) {
    if (c >= '0' && c <= '9') {
        // Digits map to 0x130–0x139 and letters to 0x241 and up, so both rank above any byte
        // 0–255, and digits rank below letters.
        return 0x100 + c;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return 0x200 + c;
    }
    return c;
}

}  // namespace

int CompareFileExtensions(std::string_view A, std::string_view B) {
    const std::size_t common = std::min(A.size(), B.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int a = CharRank(static_cast<unsigned char>(A[i]));
        const int b = CharRank(static_cast<unsigned char>(B[i]));
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (A.size() == B.size()) {
        return 0;
    }
    return A.size() < B.size() ? -1 : 1;
}

int FindFileType(std::string_view Ext, int Lo, int Hi) {
    // Rows outside the table are never searched, whatever the caller asks.
    Lo = std::max(Lo, 1);
    Hi = std::min(Hi, FileTypeCount);
    if (Hi < Lo) {
        return -1;
    }
    const int middle = Lo + (Hi - Lo) / 2;
    // Row numbers are 1-based, while the span is indexed from 0.
    const std::string_view row = FileTypeTable()[static_cast<std::size_t>(middle - 1)].Extension;
    if (Ext == row) {
        return middle;
    }
    // The search only finds Ext if the table is sorted by this same comparison.
    if (CompareFileExtensions(Ext, row) > 0) {
        return FindFileType(Ext, middle + 1, Hi);
    }
    return FindFileType(Ext, Lo, middle - 1);
}

}  // namespace korvel::scanner
