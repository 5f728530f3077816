#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "cli/ScanStatus.h"
#include "core/downloads/DownloadRunner.h"
#include "core/engine/DownloadBar.h"
#include "core/engine/MainThread.h"
#include "core/rows/PictureRows.h"
#include "core/search/SearchSession.h"
#include "core/settings/Settings.h"
#include "core/timers/PostingTimer.h"

namespace korvel::cli {

// `korvel-cli scan --download`: download passes over the session's rows,
// by the session's runner (on this bar and timer), from the first listed
// picture on.
// A row that becomes ready joins the running pass or starts one at once
// (the runner's StartWhenReady); a pass starts again at its end while rows
// await, and the runner's one-second timer goes on as in the window.
// Progress goes to the status line and stderr. Main thread.
class DownloadPasses {
public:
    // After the session's UseSettings; the session outlives this object.
    // `refuseHtml`: an HTML answer for a picture fails its row.
    // `status` shows the downloads and outlives this object.
    DownloadPasses(core::Dispatcher& dispatcher, core::SearchSession& session, ScanStatus& status,
                   bool refuseHtml = true);
    ~DownloadPasses();
    DownloadPasses(const DownloadPasses&) = delete;
    DownloadPasses& operator=(const DownloadPasses&) = delete;

    // Once the scan has ended and every size is known: runs passes until
    // every row is downloaded, failed or below the minimum, or until
    // `interrupted` (Ctrl-C), which stops the files in progress and keeps
    // their parts for the next run. Returns the exit code: 0, 2 when the
    // minimum size does not fit in 32 bits, 130 when interrupted.
    int Finish(const std::function<bool()>& interrupted);

private:
    bool AnyAwaiting() const;

    core::Dispatcher& dispatcher_;
    core::SearchSession& session_;
    core::PictureRows& rows_;
    const std::optional<int> threshold_;
    const int imgSize_;
    core::TDownBar bar_;
    ScanStatus& status_;
    std::unique_ptr<core::PostingTimer> timer_;
    core::DownloadRunner* runner_ = nullptr;  // the session's, while this object lives
};

}  // namespace korvel::cli
