#include "core/rows/SavePaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include "core/rows/FoundLink.h"
#include "platform/AsciiText.h"
#include "platform/Utf8Text.h"

namespace korvel::core {

namespace {

// An escaped byte that no save name may hold: it stays written as %XX.
bool StaysEscaped(unsigned char byte) {
    return byte == '/' || byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string SaveFileName(std::string_view url) {
    const std::string name = UrlFileName(url);
    std::string decoded;
    decoded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && platform::HexDigitValue(name[i + 1]) >= 0 &&
            platform::HexDigitValue(name[i + 2]) >= 0) {
            const auto byte = static_cast<unsigned char>(platform::HexDigitValue(name[i + 1]) * 16 +
                                                         platform::HexDigitValue(name[i + 2]));
            if (!StaysEscaped(byte)) {
                decoded += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        decoded += name[i];
    }
    if (!platform::IsUtf8(decoded) || decoded == "." || decoded == "..") {
        return name;
    }
    return decoded;
}

bool HeldByAnother(const std::string& path, const std::string& url) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;  // nothing there: the name is free
    }
    // Only a plain file can carry this address's record; a link, a folder
    // or a device is someone else's, whatever it points to.
    return !S_ISREG(info.st_mode) || !downloadbar::WrittenFor(path, url);
}

std::optional<downloadbar::FileProvenance> FileRecord(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return downloadbar::ReadProvenance(path);
}

bool FolderListing::MayHold(const std::string& folder, const std::string& name) {
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
        found = folders_.emplace(folder, std::unordered_set<std::string>{}).first;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                found->second.insert(entry->d_name);
            }
            ::closedir(dir);
        }
    }
    return found->second.count(name) != 0;
}

namespace {

// How far past the last entry of the folder the numbered names are looked
// at for a file of the address, and how many at most.
constexpr int kAbsentNamesLooked = 32;
constexpr int kNamesLooked = 10000;

// A plain file that Korvel wrote for `url` among "name", "name(2).ext", ...
// of `folder`, that no other row claims.
std::optional<std::string> OwnNumberedFile(
    const std::string& folder, const std::string& name, const std::string& url,
    const std::function<bool(const std::string& path)>& taken, FolderListing* listing) {
    int absent = 0;
    for (int n = 1; n <= kNamesLooked && absent < kAbsentNamesLooked; ++n) {
        const std::string entry = n == 1 ? name : NumberedFileName(name, n);
        const std::string path = folder + "/" + entry;
        struct stat info {};
        if ((listing && !listing->MayHold(folder, entry)) || ::lstat(path.c_str(), &info) != 0) {
            ++absent;
            continue;
        }
        absent = 0;
        if (S_ISREG(info.st_mode) && !(taken && taken(path)) &&
            downloadbar::WrittenFor(path, url)) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string FreeSavePath(const std::string& folder, const std::string& name, const std::string& url,
                         const std::function<bool(const std::string& path)>& taken,
                         FolderListing* listing) {
    // The name a file of this address already has stays with it, also when
    // a lower name is free now: a run ended before its job kept the names
    // found last may meet the links again in another order.
    if (auto own = OwnNumberedFile(folder, name, url, taken, listing)) {
        return *own;
    }
    std::string path = folder + "/" + name;
    // Bounded: each try that is passed over is a save path given before or
    // an entry of the folder.
    for (int n = 2; (taken && taken(path)) || HeldByAnother(path, url); ++n) {
        path = folder + "/" + NumberedFileName(name, n);
    }
    return path;
}

}  // namespace korvel::core
