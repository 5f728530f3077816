#pragma once

#include <string>
#include <string_view>

#include "core/rows/PictureTypes.h"

namespace korvel::core {

// The rules by which the search turns a reported link into a picture row.

// The text after the last "/" of `url`; all of it when there is none,
// empty when it ends with "/".
std::string UrlFileName(std::string_view url);

// The at most four characters of `name` that follow its last "."
// ("photo.2024.jpg" is a jpg); empty when `name` has no ".".
std::string FileExtension(std::string_view name);

// True when the extension of `name` is one that `types` asks for, in any
// letter case ("IMG_0001.JPG" is a jpg).
bool MatchesType(std::string_view name, const TypeChoice& types);

// True when `url` may name a picture without saying so in its file name:
// the file name of its path has no extension or a server script's (php,
// asp, jsp, cgi and the like), or the address has a query
// ("/image.php?id=7", "/media/abc123"). Only a server's answer tells.
bool MayBeUnnamedPicture(std::string_view url);

// The save name of a picture that the server's Content-Type showed to be of
// type `extension`: `name` with "." and the extension added, unless its
// path already ends in that extension.
std::string UnnamedPictureFileName(std::string_view name, std::string_view extension);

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
