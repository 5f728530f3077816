#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/downloads/DownloadPass.h"
#include "core/downloads/Downthread.h"
#include "core/downloads/ParallelBars.h"
#include "core/timers/IntervalTimer.h"
#include "platform/RequestContext.h"

namespace korvel::core {

// Works through the picture rows with one download bar: "开始下载" and,
// once a pass has completed, the timer start passes; each pass runs on a
// thread of its own. Never two passes at once: a start or a tick that finds
// a pass running does nothing. Main thread.
//
// With the setting Parallel above 1, a pass downloads that many rows at
// once on bars of the runner's own (ParallelBars); the owner's bar then
// stays idle and the progress view set here shows the newest transfer.
//
// Rows do not wait for the timer: a row that becomes ready for download
// (its size known and reaching the minimum) joins the running pass, or,
// once passes start by themselves, starts one at once. The timer stays for
// what no row announces (a lowered minimum size).
//
// With the setting AutoDownload at 0, passes never start by themselves:
// rows of a later search wait for the user's start.
class DownloadRunner : private PictureRowsObserver {
public:
    DownloadRunner(platform::Dispatcher& dispatcher, PictureRows& rows, const Settings& settings,
                   downloadbar::TDownBar& bar, IntervalTimer& timer);
    // Shuts down: a running pass is stopped and waited for.
    ~DownloadRunner();
    DownloadRunner(const DownloadRunner&) = delete;
    DownloadRunner& operator=(const DownloadRunner&) = delete;

    // "开始下载" (the caller stops the search first) and every timer tick:
    // starts a pass when the list has rows and no pass runs. True when a
    // pass was started.
    bool StartPass();
    // "Download selected": starts a pass over the rows of `keys` only (those
    // still awaiting download), when no pass runs; rows that become ready
    // meanwhile are left for a later pass. True when a pass was started.
    bool StartPassOf(std::vector<std::uint64_t> keys);
    bool PassRunning() const { return pass_ != nullptr && !pass_->Finished(); }
    // Starts a pass now, or has the timer start one after the pass that
    // runs (which took its rows before).
    void StartSoon();
    // From now on, not only after a first completed pass, a row that becomes
    // ready starts a pass at once (korvel-cli downloads from the first
    // listed picture on). The AutoDownload setting at 0 still holds them.
    void StartWhenReady() { ready_ = true; }
    // "Stop downloads": ends the running pass as Shutdown does and stops
    // the timer's passes; unlike Shutdown, a later start is allowed.
    void StopPasses();
    // Rows that become ready start passes by themselves now (after a
    // completed pass, with AutoDownload on), as of the last settings read.
    bool StartsByItself() const { return ready_ && autoDownload_; }

    // While no pass runs: where a parallel pass shows its newest transfer
    // (the owner's bar shows a one-at-a-time pass through its own view).
    void SetProgressView(downloadbar::GaugeView* view) { parallelBars_.SetView(view); }
    // Any thread: the address that the progress view of a parallel pass is
    // showing ("" when none).
    std::string ShownTransferUrl() const { return parallelBars_.ShownUrl(); }

    // Closing: stops the files in progress (their partial files stay for
    // the next resume), ends the pass before its next row and waits for it.
    // Later starts are refused.
    void Shutdown();

    // The request context (the search's, whole) of the bars of every pass
    // from now on, in place of the bar's own; applied when a pass starts.
    void SetRequestContext(platform::RequestContext context) { context_ = std::move(context); }

    // After each pass, on the main thread (also for the pass that Shutdown
    // stops; cleared by the destructor).
    std::function<void(PassOutcome outcome)> OnPassEnded;

private:
    void RowAdded(std::size_t, const PictureRow& row) override { RowReady(row); }
    void RowChanged(std::size_t, const PictureRow& row) override { RowReady(row); }
    // A row was added or changed: feeds it to the running pass or starts
    // one when it awaits download.
    void RowReady(const PictureRow& row);
    // The minimum size of ImgSize, read again at most every kThresholdKept
    // (the settings file is read for it); a changed minimum that admits rows
    // is the timer's to notice anyway.
    std::optional<int> Threshold();
    // AutoDownload, read with the minimum size.
    bool AutoDownload();
    void ReadSettings();
    bool StartPassOver(std::optional<std::vector<std::uint64_t>> only);
    static constexpr std::chrono::milliseconds kThresholdKept{1000};
    void PassEnded(PassOutcome outcome);
    // Stops the files in progress and waits for the pass to end.
    void CancelPass();
    // Lets go of the last pass's thread object. Deferred to the dispatcher,
    // since this may run inside that thread's own termination handler.
    void ReleasePass();

    platform::Dispatcher& dispatcher_;
    PictureRows& rows_;
    const Settings& settings_;
    downloadbar::TDownBar& bar_;
    IntervalTimer& timer_;
    ParallelBars parallelBars_;
    std::shared_ptr<TDownthread> pass_;
    std::optional<platform::RequestContext> context_;
    bool shutDown_ = false;
    bool ready_ = false;       // a row that becomes ready starts a pass
    bool again_ = false;       // a row came after the running pass stopped taking rows
    bool chosenPass_ = false;  // the running pass takes chosen rows only
    std::optional<int> threshold_;
    bool autoDownload_ = true;
    std::optional<std::chrono::steady_clock::time_point> thresholdReadAt_;
    // Raised once by Shutdown; every bar of a pass reads it, so a file that
    // starts after the Stop calls ends at once as well.
    std::atomic<bool> cancel_{false};
};

}  // namespace korvel::core
