#pragma once

#include <chrono>
#include <string>

#include "core/jobs/JobFile.h"
#include "core/search/SearchSession.h"
#include "core/settings/Settings.h"
#include "core/timers/IntervalTimer.h"
#include "platform/MessageHook.h"

namespace korvel::core {

// The setting keys a job carries, so that it goes on as it began.
const char* const* JobSettingKeys();
// Copies the job's settings into `settings`.
void ApplyJobSettings(const Job& job, Settings& settings);

// Keeps a session's search in a job file: written at most every interval
// while something changed, and at Save (the front end calls it when it
// closes). Main thread; the session and the timer outlive the keeper.
class JobKeeper {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    // After the session's UseSettings. Failures to write are shown through
    // `report`, once per distinct message.
    JobKeeper(SearchSession& session, std::string path, IntervalTimer& timer,
              platform::MessageHook report);
    ~JobKeeper();
    JobKeeper(const JobKeeper&) = delete;
    JobKeeper& operator=(const JobKeeper&) = delete;

    const std::string& Path() const { return path_; }

    // The job as the session stands now.
    Job Capture();
    // Writes the job now; false when that failed (and was reported).
    bool Save();
    // Starts writing the job every interval while it changes.
    void StartKeeping() { timer_.SetEnabled(true); }

    // Going on with `job` in the session: its rows are listed again (a
    // downloaded row whose file is no longer the one it downloaded is
    // pending again), and the crawl goes on from its queue. True when the
    // crawl goes on; false when it had ended (or the scanner refused).
    bool Resume(const Job& job);

    // The rows of the job that Resume did not list because their save
    // paths lead out of the save folder (each named in the report).
    std::size_t RefusedRows() const { return refusedRows_; }

    // The crawl is being stopped by the user or the program's end: later
    // captures keep the crawl as it stood, so that it goes on next time.
    void HoldCrawl();

private:
    void Tick();

    SearchSession& session_;
    const std::string path_;
    IntervalTimer& timer_;
    platform::MessageHook report_;
    std::string lastError_;
    Job lastSaved_;
    bool saved_ = false;
    bool crawlHeld_ = false;
    std::size_t refusedRows_ = 0;
    Job heldCrawl_;  // the crawl part, once held
};

// True when the file at `row.savePath` is still the one the row downloaded:
// a plain file of the recorded length that Korvel wrote for the row's URL.
bool StillDownloaded(const JobRow& row);

}  // namespace korvel::core
