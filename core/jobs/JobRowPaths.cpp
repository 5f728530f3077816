#include "core/jobs/JobRowPaths.h"

#include <sys/stat.h>

#include "core/rows/KeptFolders.h"
#include "scanner/UrlMasking.h"

namespace korvel::core {

namespace {

// At most this many refused rows are named one by one; the rest are counted.
constexpr std::size_t kRowsNamed = 20;

}  // namespace

SavePathCheck::SavePathCheck(std::string saveFolder) : folder_(std::move(saveFolder)) {
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
}

const std::string& SavePathCheck::FolderProblem(const std::string& path) {
    auto found = folders_.find(path);
    if (found != folders_.end()) {
        return found->second;
    }
    std::string problem;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            problem = "the folder \"" + path + "\" on its way is a link";
        } else if (!S_ISDIR(info.st_mode)) {
            problem = "\"" + path + "\" on its way is not a folder";
        }
    }
    return folders_.emplace(path, std::move(problem)).first->second;
}

std::string SavePathCheck::Problem(const std::string& savePath) {
    const std::string outside = "it is not inside the save folder \"" + folder_ + "\"";
    if (folder_.empty()) {
        return "the job has no save folder";
    }
    if (savePath.find('\0') != std::string::npos) {
        return "it holds a NUL character";
    }
    if (savePath.size() > kMaxPathBytes) {
        return "it is longer than a path may be";
    }
    const std::string start = folder_ == "/" ? folder_ : folder_ + "/";
    if (savePath.compare(0, start.size(), start) != 0) {
        return outside;
    }
    // The segments below the save folder: the file's name last, the
    // folders of a kept site before it.
    std::vector<std::string> segments;
    std::size_t begin = start.size();
    while (begin <= savePath.size()) {
        const auto slash = savePath.find('/', begin);
        const auto end = slash == std::string::npos ? savePath.size() : slash;
        const std::string segment = savePath.substr(begin, end - begin);
        if (segment == "..") {
            return outside + " (it climbs out with \"..\")";
        }
        if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string::npos) {
            break;
        }
        begin = slash + 1;
    }
    if (segments.empty() || savePath.back() == '/') {
        return "it names no file";
    }
    std::string folder = folder_;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        folder += "/" + segments[i];
        if (const std::string& problem = FolderProblem(folder); !problem.empty()) {
            return problem;
        }
    }
    return "";
}

ContainedRows RowsInsideSaveFolder(const Job& job, const std::string& jobPath,
                                   const std::string& saveFolder) {
    ContainedRows contained;
    SavePathCheck check(saveFolder);
    std::size_t refused = 0;
    for (std::size_t i = 0; i < job.rows.size(); ++i) {
        const JobRow& row = job.rows[i];
        const std::string problem = check.Problem(row.savePath);
        if (problem.empty()) {
            contained.rows.push_back(row);
            continue;
        }
        if (++refused > kRowsNamed) {
            continue;
        }
        if (!contained.refused.empty()) {
            contained.refused += "\n";
        }
        contained.refused += "the job file \"" + jobPath + "\": row " + std::to_string(i + 1) +
                             " (" + scanner::MaskUrlPasswords(row.url) +
                             ") is refused, its save path \"" + row.savePath + "\": " + problem +
                             "; nothing is written for it";
    }
    if (refused > kRowsNamed) {
        contained.refused += "\nthe job file \"" + jobPath +
                             "\": " + std::to_string(refused - kRowsNamed) +
                             " more rows are refused for the same reasons";
    }
    return contained;
}

}  // namespace korvel::core
