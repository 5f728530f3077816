#include "core/downloads/DuplicateIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/rows/SavePaths.h"
#include "downloadbar/ContentHash.h"

namespace korvel::core {

namespace {

std::string PlainPath(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// Still the kept picture: a plain file of the same length (a file removed
// or changed since it was kept no longer stands for the content).
bool StillThere(const std::string& path, std::int64_t length) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == length;
}

// The kept file's bytes are those its record names: read once before the
// first picture is given up for it, as a file edited since its record was
// written (the same length kept) must not stand for bytes it lost.
bool HoldsContent(const std::string& path, const std::string& sha256, std::int64_t length) {
    downloadbar::ContentHash hash;
    std::string error;
    return downloadbar::HashFilePrefix(path, length, hash, error) && hash.Finish() == sha256;
}

bool IsSideFile(const std::filesystem::path& path) {
    return path.extension() == ".korvel";
}

}  // namespace

DuplicateIndex::DuplicateIndex(std::function<bool(const std::string&)> busy)
    : busy_(std::move(busy)) {}

std::optional<std::string> DuplicateIndex::Claim(const Folder& folder, const std::string& path,
                                                 const std::string& sha256, std::int64_t length) {
    std::lock_guard lock(mutex_);
    const std::string claimant = PlainPath(path);
    Look(folder, claimant);
    auto& paths = kept_[{sha256, length}];
    for (auto it = paths.begin(); it != paths.end();) {
        if (*it == claimant) {
            return std::nullopt;  // downloaded again into the file that is kept
        }
        if (!StillThere(*it, length) ||
            (confirmed_.count(*it) == 0 && !HoldsContent(*it, sha256, length))) {
            it = paths.erase(it);
            continue;
        }
        confirmed_.insert(*it);
        return *it;
    }
    paths.push_back(claimant);
    confirmed_.insert(claimant);  // hashed as it was written
    return std::nullopt;
}

void DuplicateIndex::Look(const Folder& folder, const std::string& claimant) {
    if (folder.path.empty() ||
        !looked_.insert({PlainPath(folder.path), folder.withSubfolders}).second) {
        return;
    }
    const auto take = [&](const std::filesystem::directory_entry& entry) {
        std::error_code error;
        if (!entry.is_regular_file(error) || entry.is_symlink(error) || IsSideFile(entry.path())) {
            return;
        }
        const std::string file = PlainPath(entry.path().string());
        if (file == claimant || (busy_ && busy_(file))) {
            return;
        }
        const auto record = FileRecord(file);
        if (!record || record->sha256.empty() || !record->totalLength ||
            !StillThere(file, *record->totalLength)) {
            return;
        }
        auto& paths = kept_[{record->sha256, *record->totalLength}];
        if (std::find(paths.begin(), paths.end(), file) == paths.end()) {
            paths.push_back(file);
        }
    };
    std::error_code error;
    if (folder.withSubfolders) {
        std::filesystem::recursive_directory_iterator it(
            folder.path, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            if (++entriesSeen_ > kMostEntries) {
                return;
            }
            take(*it);
        }
        return;
    }
    std::filesystem::directory_iterator it(folder.path, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (++entriesSeen_ > kMostEntries) {
            return;
        }
        take(*it);
    }
}

}  // namespace korvel::core
