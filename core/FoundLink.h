#pragma once

#include <string>
#include <string_view>

namespace korvel::core {

// The rules by which the search turns a reported link into a picture row.

// The text after the last "/" of `url`; all of it when there is none,
// empty when it ends with "/".
std::string UrlFileName(std::string_view url);

// The at most four characters of `name` that follow its first "."; when
// `name` has no ".", its first four characters.
std::string FileExtension(std::string_view name);

// True when the extension of `name` equals the type box text without its
// leading and trailing blanks and control characters (case counts).
bool MatchesType(std::string_view name, std::string_view typeText);

// The activity sign that follows `current` ('\0' for none yet):
// "/" -> "-" -> "\" -> "|" -> "/".
char NextActivityChar(char current);

// The search status text: "   ( " sign " )  " count " 已搜索，   正在搜索：" url.
std::string SearchStatusText(char activity, int linkCount, std::string_view url);

// True when `name` may be a file in the save folder: not empty, not "." or
// "..", and without "/" or NUL, so that the save path cannot leave the folder.
bool IsSafeFileName(std::string_view name);

// `name` with "(n)" before its first "." (at its end when it has none).
std::string NumberedFileName(std::string_view name, int n);

}  // namespace korvel::core
