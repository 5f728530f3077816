#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/rows/PictureRow.h"

namespace korvel::core {

// A URL the crawl still has to fetch, with what the scheduler keeps of it.
struct JobQueuedUrl {
    std::string url;
    std::string referer;
    int depth = 1;

    bool operator==(const JobQueuedUrl&) const = default;
};

// A URL the crawl has met; `page` for a page to scan (the visited list's
// object value 1), else a file.
struct JobVisitedUrl {
    std::string url;
    bool page = false;

    bool operator==(const JobVisitedUrl&) const = default;
};

// One picture row as a job keeps it.
struct JobRow {
    std::string id;
    std::string url;
    std::string sizeText;
    std::string savePath;
    RowState state = RowState::rowPending;
    std::string reason;
    bool awaitingSize = false;
    // The length of the file when the row was marked downloaded; a row
    // stays downloaded on reopening only while its file still has it.
    std::optional<std::int64_t> fileLength;

    bool operator==(const JobRow&) const = default;
};

// A search that can be closed and gone on with: where it started, how it
// searches, where the crawl stands and what it found.
struct Job {
    static constexpr int kVersion = 1;

    std::string startUrl;
    std::string typeText = "jpg";
    // The search settings by their Config.ini names (Level, SaveDirectory,
    // ImgSize, KeepFolders, ...), so that a job goes on as it began.
    std::map<std::string, std::string> settings;
    int linkCount = 0;
    // The crawl: false once it has run out of pages (the queue is then
    // empty and only downloads may be left).
    bool crawling = true;
    std::vector<JobVisitedUrl> visited;
    std::vector<std::string> visitedHosts;
    std::vector<JobQueuedUrl> queued;
    std::vector<JobRow> rows;

    bool operator==(const Job&) const = default;
};

// The outcome of reading a job file: the job, or a message naming the file
// and what is wrong with it.
struct JobReadResult {
    std::optional<Job> job;
    std::string error;
};

// Reads the job file at `path`. A file that is missing, not a plain file,
// cut short, not JSON, of another version or missing a field gives an
// error naming the file; the file is left as it is.
JobReadResult ReadJobFile(const std::string& path);

// Writes `job` to `path` atomically: a temporary file in the same folder,
// flushed to the disk, renamed over `path`, and the folder flushed, so that
// a crash leaves either the old file or the new one whole. The file is
// readable by its owner only (the start address may carry a password).
// Returns "" or a message naming the file and what failed.
std::string WriteJobFile(const std::string& path, const Job& job);

// Whether a job can be written to `path` (its folder takes a new file and
// `path` is not a folder), checked before a search starts, so that a job
// that could never be kept is refused before anything is done: "" or a
// message naming the file and what failed.
std::string JobFileWritable(const std::string& path);

}  // namespace korvel::core
