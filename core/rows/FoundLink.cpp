#include "core/rows/FoundLink.h"

#include "core/settings/IntegerText.h"
#include "platform/AsciiText.h"

namespace korvel::core {

std::string UrlFileName(std::string_view url) {
    const auto slash = url.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(slash + 1));
}

std::string FileExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    return std::string(name.substr(dot + 1, 4));
}

bool MatchesType(std::string_view name, const TypeChoice& types) {
    return types.Matches(FileExtension(name));
}

namespace {

constexpr std::string_view kScriptExtensions[] = {"php",  "php3", "php4", "php5", "phtm", "asp",
                                                  "aspx", "ashx", "jsp",  "cgi",  "pl",   "py"};

// The file name of the path of `url`, without its query and fragment.
std::string_view PathFileName(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

}  // namespace

bool MayBeUnnamedPicture(std::string_view url) {
    const std::string_view name = PathFileName(url);
    if (name.empty() && url.find('?') == std::string_view::npos) {
        return false;  // a folder
    }
    if (url.find('?') != std::string_view::npos) {
        return true;
    }
    const std::string extension = FileExtension(name);
    if (extension.empty()) {
        return true;
    }
    for (const std::string_view script : kScriptExtensions) {
        if (platform::AsciiEqualFolded(extension, script)) {
            return true;
        }
    }
    return false;
}

std::string UnnamedPictureFileName(std::string_view name, std::string_view extension) {
    if (platform::AsciiEqualFolded(FileExtension(PathFileName(name)), extension)) {
        return std::string(name);
    }
    return std::string(name) + "." + std::string(extension);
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
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

}  // namespace korvel::core
