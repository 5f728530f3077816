#include "core/rows/KeptFolders.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "core/rows/FoundLink.h"
#include "core/rows/SavePaths.h"
#include "platform/AsciiText.h"
#include "platform/UrlParts.h"

namespace korvel::core {

namespace {

// Room kept in every name and path for a "(n)" added to tell equal names
// apart.
constexpr std::size_t kNumberRoom = 12;

std::string Hex(std::uint64_t value) {
    static const char* digits = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    }
    return text;
}

// FNV-1a: a stable hash, so that a shortened name is the same in every run.
std::string HashOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return Hex(hash);
}

// Control characters become %XX, so that no name holds one.
std::string WithoutControls(const std::string& text) {
    return platform::PercentEncode(text,
                                   [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; });
}

// At most `limit` bytes of `text`, not cutting a UTF-8 character in two.
std::string Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// `name` within the name limit: a longer one keeps its start and its
// extension (when short) around "~" and the hash of the whole name.
std::string WithinNameLimit(const std::string& name) {
    const std::size_t limit = kMaxNameBytes - kNumberRoom;
    if (name.size() <= limit) {
        return name;
    }
    const auto dot = name.rfind('.');
    const std::string extension =
        dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    const std::string tail = "~" + HashOf(name) + extension;
    // The start loses its dots, so that a "(n)" goes before the extension.
    std::string start = Prefix(name, limit - tail.size());
    for (char& c : start) {
        c = c == '.' ? '_' : c;
    }
    return start + tail;
}

// The host part of `url` as a folder name: lower case, no user
// information, the port only when it is not the scheme's own.
std::string HostFolder(const std::string& url) {
    const platform::UrlParts parts = platform::SplitUrl(url);
    std::string host = parts.authority;
    const auto colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        const std::string port = host.substr(colon + 1);
        const std::string& scheme = parts.scheme;
        if (port.empty() || (scheme == "http" && port == "80") ||
            (scheme == "https" && port == "443") || (scheme == "ftp" && port == "21")) {
            host.erase(colon);
        }
    }
    host = WithoutControls(host);
    if (host.empty() || host == "." || host == "..") {
        return "no-host";
    }
    return WithinNameLimit(host);
}

// The folders of the URL's path (the path without its last segment), with
// "." and ".." resolved so that none climbs out of the host's folder.
std::vector<std::string> PathFolders(const std::string& url) {
    const std::string path = platform::SplitUrl(url).path;
    if (path.empty()) {
        return {};
    }
    std::vector<std::string> folders;
    std::size_t begin = 1;
    for (auto slash = path.find('/', begin); slash != std::string::npos;
         begin = slash + 1, slash = path.find('/', begin)) {
        const std::string segment = path.substr(begin, slash - begin);
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (!folders.empty()) {
                folders.pop_back();
            }
            continue;
        }
        folders.push_back(WithinNameLimit(WithoutControls(segment)));
    }
    return folders;
}

// The first folder between `saveFolder` and `folder` (below it) that is a
// link, or "": the folders are made as the downloads need them, and one put
// there as a link would take the pictures elsewhere.
std::string LinkOnTheWay(const std::string& saveFolder, const std::string& folder) {
    for (auto slash = folder.find('/', saveFolder.size() + 1);;
         slash = folder.find('/', slash + 1)) {
        const std::string step = folder.substr(0, slash);
        struct stat info {};
        if (::lstat(step.c_str(), &info) != 0) {
            return "";  // not made yet: nor is anything below it
        }
        if (S_ISLNK(info.st_mode)) {
            return step;
        }
        if (slash == std::string::npos) {
            return "";
        }
    }
}

}  // namespace

KeptFolderPath KeptFolderPathFor(const std::string& saveFolder, const std::string& url) {
    KeptFolderPath kept;
    const std::string name = SaveFileName(url);
    if (!IsSafeFileName(name)) {
        kept.error = "no usable file name in " + url;
        return kept;
    }
    kept.name = WithinNameLimit(WithoutControls(name));
    const std::string host = saveFolder + "/" + HostFolder(url);
    std::string folders;
    for (const auto& folder : PathFolders(url)) {
        folders += "/" + folder;
    }
    const std::size_t room = kMaxPathBytes - kNumberRoom;
    if (host.size() + folders.size() + 1 + kept.name.size() > room) {
        // Too deep for the file system: the path's folders become one,
        // named by their hash, so that the picture still has a place of its own.
        folders = "/~" + HashOf(folders);
    }
    if (host.size() + folders.size() + 1 + kept.name.size() > room) {
        kept.error = "the save folder is too long to keep the folders of " + url;
        return kept;
    }
    kept.folder = host + folders;
    if (const std::string link = LinkOnTheWay(saveFolder, kept.folder); !link.empty()) {
        kept.error = "the folder \"" + link +
                     "\" is a link, which could lead out of the save "
                     "folder; " +
                     url + " is not saved through it";
    }
    return kept;
}

}  // namespace korvel::core
