#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korvel::core {

// The pictures a download pass keeps, by their content (SHA-256 and
// length): the files it saved, and the files of its save folders whose
// record holds a digest (saved by an earlier pass or search). Files without
// a record, or whose record has no digest, are never read; a recorded file
// is read once, when a picture first matches it. Claim checks
// and keeps in one step under one lock, so that two transfers that bring
// the same bytes at once never both keep them, nor both give them up.
class DuplicateIndex {
public:
    // At most this many entries of the save folders are looked at, all
    // folders together: a huge folder costs a bounded time once per pass.
    static constexpr std::size_t kMostEntries = 100000;

    // A folder whose recorded files take part: with its subfolders (the
    // save folder, where KeepFolders puts the site's folders) or alone.
    struct Folder {
        std::string path;
        bool withSubfolders = false;
    };

    // `busy` (may be empty): true for a file that another transfer of the
    // pass writes now; it is not taken from the folder, its own claim
    // judges it.
    explicit DuplicateIndex(std::function<bool(const std::string&)> busy = {});

    // Any thread: the file at `path` is whole, with `sha256` and `length`.
    // Returns the path of a kept file of the same content, or nothing when
    // there is none (the file at `path` is then kept and found by later
    // claims). `folder` is looked through at its first claim.
    std::optional<std::string> Claim(const Folder& folder, const std::string& path,
                                     const std::string& sha256, std::int64_t length);

private:
    using Content = std::pair<std::string, std::int64_t>;

    // mutex_ held: the recorded files of `folder`, once.
    void Look(const Folder& folder, const std::string& claimant);

    std::function<bool(const std::string&)> busy_;
    std::mutex mutex_;
    std::set<std::pair<std::string, bool>> looked_;
    std::map<Content, std::vector<std::string>> kept_;
    std::set<std::string> confirmed_;  // kept files whose bytes were seen to match
    std::size_t entriesSeen_ = 0;
};

}  // namespace korvel::core
