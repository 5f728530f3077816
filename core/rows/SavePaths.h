#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "downloadbar/FileProvenance.h"

namespace korvel::core {

// The name a picture of `url` is saved under: its file name (UrlFileName)
// with the percent escapes decoded, so that a name in any script reads as
// the site shows it ("%E7%85%A7%E7%89%87%201.jpg" is "照片 1.jpg"). A name
// that is not valid UTF-8 once decoded keeps all its escapes. An escape of
// "/", NUL or another control character stays an escape, and a name that
// would decode to "." or ".." keeps its escapes: no escape makes a name
// that leaves the save folder or that the save rules refuse. The name may
// still be unusable as it stands in the address (IsSafeFileName).
std::string SaveFileName(std::string_view url);

// True when something is at `path` (a file of any kind, a folder, a link)
// that Korvel did not write for `url`, by the provenance record kept beside
// it. Such a file is never continued or taken as done for `url`: it stays
// as it is, and the row gets another name.
bool HeldByAnother(const std::string& path, const std::string& url);

// The record kept beside the plain file at `path`; nothing when no such
// file is there (a record left beside a removed file says nothing).
std::optional<downloadbar::FileProvenance> FileRecord(const std::string& path);

// The entries of save folders as they were when a search first looked, each
// folder read once. A name that was not there then is free or was given by
// this search since, so the look for an earlier run's numbered files of an
// address needs no file system call per name.
class FolderListing {
public:
    // False when `name` was not in `folder` at the first look (a folder that
    // cannot be read counts as empty).
    bool MayHold(const std::string& folder, const std::string& name);
    void Clear() { folders_.clear(); }

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> folders_;
};

// `folder` + "/" + `name`, or the first of "name(2).ext", "name(3).ext", ...
// in `folder` that `taken` does not claim (the save paths already given to
// other rows) and that no other file holds (HeldByAnother). A file Korvel
// wrote for `url` is this row's own, to be continued or accepted: the first
// such file among the numbered names is taken before any free name; with a
// `listing`, only the names it may hold are looked at for such a file.
std::string FreeSavePath(const std::string& folder, const std::string& name, const std::string& url,
                         const std::function<bool(const std::string& path)>& taken,
                         FolderListing* listing = nullptr);

}  // namespace korvel::core
