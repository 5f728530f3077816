#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/jobs/JobFile.h"

namespace korvel::core {

// Whether the save paths of a job's rows stay inside the job's save folder.
// A job file is input like any other (it may be shared or edited by hand),
// so a row is saved only where a search of this save folder could have
// put it: below the folder by its text, with no ".." segment, no NUL and
// no link among the folders between (a link could lead anywhere).
class SavePathCheck {
public:
    explicit SavePathCheck(std::string saveFolder);

    // Why `savePath` may not be used, or "" when it may.
    std::string Problem(const std::string& savePath);

private:
    // Why the folder at `path` (below the save folder) may not hold a
    // picture, or "": a link, or something other than a folder. Each
    // folder is looked at once.
    const std::string& FolderProblem(const std::string& path);

    std::string folder_;  // without trailing slashes
    std::unordered_map<std::string, std::string> folders_;
};

// The rows of `job` that may be listed again, and a message for the rest:
// each refused row named by its place in the file and its address, with
// the job file's path; "" when none was refused.
struct ContainedRows {
    std::vector<JobRow> rows;
    std::string refused;
};
ContainedRows RowsInsideSaveFolder(const Job& job, const std::string& jobPath,
                                   const std::string& saveFolder);

}  // namespace korvel::core
