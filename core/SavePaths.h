#pragma once

#include <functional>
#include <optional>
#include <string>

#include "downloadbar/FileProvenance.h"

namespace korvel::core {

// True when something is at `path` (a file of any kind, a folder, a link)
// that Korvel did not write for `url`, by the provenance record kept beside
// it. Such a file is never continued or taken as done for `url`: it stays
// as it is, and the row gets another name.
bool HeldByAnother(const std::string& path, const std::string& url);

// The record kept beside the plain file at `path`; nothing when no such
// file is there (a record left beside a removed file says nothing).
std::optional<downloadbar::FileProvenance> FileRecord(const std::string& path);

// `folder` + "/" + `name`, or the first of "name(2).ext", "name(3).ext", ...
// in `folder` that `taken` does not claim (the save paths already given to
// other rows) and that no other file holds (HeldByAnother). A file Korvel
// wrote for `url` is this row's own, to be continued or accepted: the first
// such file among the numbered names is taken before any free name.
std::string FreeSavePath(const std::string& folder, const std::string& name, const std::string& url,
                         const std::function<bool(const std::string& path)>& taken);

}  // namespace korvel::core
