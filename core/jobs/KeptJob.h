#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/jobs/JobFile.h"
#include "core/jobs/JobKeeper.h"
#include "core/search/SearchSession.h"
#include "core/timers/PostingTimer.h"
#include "platform/Dispatcher.h"
#include "platform/MessageHook.h"

namespace korvel::core {

// A search kept in a job file by a front end (korvel-cli --job, the
// window's job items): the job read from the file, if any, and the keeper
// that writes the session into it from Attach on. Main thread.
class KeptJob {
public:
    // What Load makes of a file that does not exist.
    enum class Missing { NewJob, Error };

    // Failures to write the file later are shown through `report`.
    KeptJob(std::string path, platform::MessageHook report)
        : path_(std::move(path)), report_(std::move(report)) {}

    const std::string& Path() const { return path_; }

    // Reads the file when it exists. "" or the message naming the file.
    std::string Load(Missing missing = Missing::NewJob);
    // The job read from the file, if there was one.
    const Job* Existing() const { return existing_ ? &*existing_ : nullptr; }

    // After the session's UseSettings: keeps the session in the file from now on.
    void Attach(SearchSession& session, platform::Dispatcher& dispatcher);
    // Goes on with the job read: true when its crawl goes on.
    bool Resume();
    // The rows of the job read that Resume refused (see JobKeeper).
    std::size_t RefusedRows() const { return keeper_ ? keeper_->RefusedRows() : refusedRows_; }
    // Writes the job now, then every second while it changes.
    void StartKeeping();
    // Writes the job now; false when that failed (and was reported).
    bool Save();
    // The crawl is being stopped: the job keeps it as it stood.
    void HoldCrawl();
    // Writes the job a last time and stops keeping it (before the session
    // closes). False when that last write failed (and was reported): the
    // file does not hold the search as it ended.
    bool Finish();

private:
    const std::string path_;
    platform::MessageHook report_;
    std::optional<Job> existing_;
    std::unique_ptr<PostingTimer> timer_;
    std::unique_ptr<JobKeeper> keeper_;
    std::size_t refusedRows_ = 0;  // kept past Finish
};

}  // namespace korvel::core
