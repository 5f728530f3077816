#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/JobFile.h"
#include "core/JobKeeper.h"
#include "core/PostingTimer.h"
#include "core/SearchSession.h"
#include "platform/Dispatcher.h"

namespace korvel::cli {

// `korvel-cli scan --job FILE`: the search kept in FILE, created when it
// does not exist and gone on with when it does. Main thread.
class ScanJob {
public:
    explicit ScanJob(std::string path) : path_(std::move(path)) {}

    // Reads FILE when it exists. "" or the message naming the file.
    std::string Load();
    // The job read from FILE, if there was one.
    const core::Job* Existing() const { return existing_ ? &*existing_ : nullptr; }

    // After the session's UseSettings: keeps the session in FILE from now on.
    void Attach(core::SearchSession& session, platform::Dispatcher& dispatcher);
    // Goes on with the job read: true when its crawl goes on.
    bool Resume();
    // Writes the job now, then every second while it changes.
    void StartKeeping();
    // The crawl is being stopped: the job keeps it as it stood.
    void HoldCrawl();
    // Writes the job a last time and stops keeping it (before the session
    // closes).
    void Finish();

private:
    const std::string path_;
    std::optional<core::Job> existing_;
    std::unique_ptr<core::PostingTimer> timer_;
    std::unique_ptr<core::JobKeeper> keeper_;
};

}  // namespace korvel::cli
