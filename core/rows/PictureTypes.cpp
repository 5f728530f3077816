#include "core/rows/PictureTypes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/settings/IntegerText.h"
#include "platform/AsciiText.h"
#include "scanner/FileTypes.h"

namespace korvel::core {

namespace {

constexpr std::array<std::string_view, 11> kPictureExtensions = {
    "jpg", "jpeg", "gif", "png", "webp", "avif", "svg", "bmp", "tif", "tiff", "ico"};

// Picture media types and the extension a saved file of that type gets.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kPictureMediaTypes = {{
    {"image/jpeg", "jpg"},
    {"image/pjpeg", "jpg"},
    {"image/jpg", "jpg"},
    {"image/gif", "gif"},
    {"image/png", "png"},
    {"image/x-png", "png"},
    {"image/webp", "webp"},
    {"image/avif", "avif"},
    {"image/svg+xml", "svg"},
    {"image/bmp", "bmp"},
    {"image/tiff", "tif"},
    {"image/x-icon", "ico"},
    {"image/vnd.microsoft.icon", "ico"},
}};

// Types of the web that are no rows of the file-type table: pages,
// scripts, style sheets and the like, which a search may still list.
constexpr std::array<std::string_view, 14> kWebExtensions = {"htm", "html", "php", "asp", "aspx",
                                                             "jsp", "cgi",  "js",  "css", "swf",
                                                             "xml", "json", "mp4", "webm"};

// A type the search can list: a row of the file-type table or a web type,
// of at most four characters (the part of a name the type is read from).
bool IsKnownFileType(const std::string& lower) {
    if (lower.size() > 4) {
        return false;
    }
    return scanner::FindFileType(lower, 1, scanner::FileTypeCount) != -1 ||
           std::find(kWebExtensions.begin(), kWebExtensions.end(), lower) != kWebExtensions.end();
}

}  // namespace

TypeChoice::TypeChoice(std::string_view text) {
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string entry = platform::AsciiLowerCase(TrimBlanks(rest.substr(0, comma)));
        if (entry == kAllPictures || entry == kAllPicturesChinese || entry == "all") {
            allPictures_ = true;
        } else if (!entry.empty()) {
            if (problem_.empty() && !IsKnownFileType(entry)) {
                problem_ = "unknown file type \"" + std::string(TrimBlanks(rest.substr(0, comma))) +
                           "\": give a file extension such as jpg or png, a list such as "
                           "jpg,png, or \"all pictures\"";
            }
            types_.push_back(entry);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (problem_.empty() && types_.empty() && !allPictures_) {
        problem_ =
            "no file type given: give a file extension such as jpg or png, a list such as "
            "jpg,png, or \"all pictures\"";
    }
}

bool TypeChoice::Matches(std::string_view extension) const {
    if (allPictures_ && IsPictureExtension(extension)) {
        return true;
    }
    return std::any_of(types_.begin(), types_.end(), [&](const std::string& type) {
        return platform::AsciiEqualFolded(extension, type);
    });
}

bool IsPictureExtension(std::string_view extension) {
    return std::any_of(
        kPictureExtensions.begin(), kPictureExtensions.end(),
        [&](std::string_view known) { return platform::AsciiEqualFolded(extension, known); });
}

std::string PictureExtensionOfContentType(std::string_view contentType) {
    const std::string_view mediaType = TrimBlanks(contentType.substr(0, contentType.find(';')));
    for (const auto& [type, extension] : kPictureMediaTypes) {
        if (platform::AsciiEqualFolded(mediaType, type)) {
            return std::string(extension);
        }
    }
    return {};
}

}  // namespace korvel::core
