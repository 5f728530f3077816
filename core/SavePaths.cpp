#include "core/SavePaths.h"

#include <sys/stat.h>

#include "core/FoundLink.h"

namespace korvel::core {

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

std::string FreeSavePath(const std::string& folder, const std::string& name, const std::string& url,
                         const std::function<bool(const std::string& path)>& taken) {
    std::string path = folder + "/" + name;
    // Bounded: each try that is passed over is a save path given before or
    // an entry of the folder.
    for (int n = 2; (taken && taken(path)) || HeldByAnother(path, url); ++n) {
        path = folder + "/" + NumberedFileName(name, n);
    }
    return path;
}

}  // namespace korvel::core
