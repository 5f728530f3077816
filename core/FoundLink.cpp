/*
 * Text rules the search uses to turn a found link into a picture row: the file name and extension
 * from the URL, type matching, the turning activity sign and the status line, the save-name check
 * and numbered names. Each function works on its arguments alone.
 */
#include "core/FoundLink.h"

#include "core/IntegerText.h"

namespace korvel::core {

std::string UrlFileName(std::string_view url) {
    const auto slash = url.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(slash + 1));
}

std::string FileExtension(std::string_view name) {
    // The first dot is used, not the last: "a.tar.gz" gives "tar.".
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) {
        return std::string(name.substr(0, 4));
    }
    return std::string(name.substr(dot + 1, 4));
}

bool MatchesType(std::string_view name, std::string_view typeText) {
    return FileExtension(name) == TrimBlanks(typeText);
}

char NextActivityChar(char current) {
    switch (current) {
        case '/':
            return '-';
        case '-':
            return '\\';
        case '\\':
            return '|';
        default:
            // Any other sign, '\0' and '|' included, restarts the cycle at '/'.
            return '/';
    }
}

std::string SearchStatusText(char activity, int linkCount, std::string_view url) {
    std::string text = "   ( ";
    text += activity;
    text += " )  ";
    text += std::to_string(linkCount);
    text += " 已搜索，   正在搜索：";
    text += url;
    return text;
}

bool IsSafeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string NumberedFileName(std::string_view name, int n) {
    const std::string number = "(" + std::to_string(n) + ")";
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) {
        return std::string(name) + number;
    }
    // E.g. "a.tar.gz" with 2 gives "a(2).tar.gz".
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

}  // namespace korvel::core
