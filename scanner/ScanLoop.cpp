// The scan loop: the paced tick, the end of a scan, and the relays that turn
// the scheduler's callbacks into the component's events. Main thread only.
#include <string>

#include "platform/browser/Browser.h"
#include "scanner/DwnldThread.h"
#include "scanner/HttpScan.h"
#include "scanner/ScanImpl.h"
#include "scanner/UrlMasking.h"

namespace korvel::scanner {

void TImpl::ScanTick() {
    if (!Scheduler->Active()) {
        return;
    }
    // Pages, errors and log lines are handled inside the pass.
    Scheduler->Pump();
    if (Scheduler->IsBusy()) {
        dispatcher_.ProcessPending();
        return;
    }
    // Idle for more than ten passes: the scan is over. Thumbnails whose
    // photo pages never came are pictures of their own.
    ReleaseAllThumbnails(*this);
    CloseResultsFile();
    if (ScanThread != nullptr) {
        ScanThread->Terminate();
    }
}

void TImpl::ScanThreadDone() {
    Running = false;
    // The thread frees itself right after this handler.
    ScanThread = nullptr;
    // Only left open when a tick failed before the scan could end normally.
    CloseResultsFile();
    Scheduler->SetStopped(false);
    Scheduler->SetActive(false);
    // The search's browser goes with its end or stop.
    if (Request.Context.browser) {
        Request.Context.browser->Close();
    }
}

void TImpl::RelayActiveChange(THttpDwnld& Sender, bool Active) {
    if (!Active) {
        // A stopped scan ends here: what it held back is still reported.
        ReleaseAllThumbnails(*this);
    }
    if (Component.OnWorking) {
        Component.OnWorking(Sender, Active);
    }
    if (!Active) {
        VisitedUrls.SetText("");
        VisitedHosts.SetText("");
        Gallery.Clear();
    }
}

void TImpl::RelayStatistics(THttpDwnld&, int, int InQueue, int Downloading, int ToAnalyze, int Done,
                            int Retries_, int Errors) {
    if (Component.OnUpdatedStats) {
        Component.OnUpdatedStats(Component, InQueue, Downloading, ToAnalyze, Done, Retries_,
                                 Errors);
    }
}

void TImpl::RelayError(THttpDwnld& Sender, int, const std::string& Url, int StatusCode,
                       const std::string& Message, const std::string&) {
    if (Component.OnError) {
        Component.OnError(Sender, Url, static_cast<std::uint32_t>(StatusCode), Message);
    }
}

void TImpl::RelayLog(THttpDwnld& Sender, const std::string& Text) {
    if (Sender.Stopped() || !LogsEnabled || !Component.OnLog) {
        return;
    }
    const char* prefix = Sender.Mode == THttpDwnld::modePages ? "HTML: " : "OTHER: ";
    Component.OnLog(Component, MaskUrlPasswords(prefix + Text));
}

void TImpl::RelayHeaders(THttpThread&, int, const std::string& Url, const std::string&,
                         int StatusCode, const std::string&, std::int64_t, int, bool&) {
    if (!LogsEnabled || !Component.OnLog) {
        return;
    }
    Component.OnLog(Component, MaskUrlPasswords("html head complete (" +
                                                std::to_string(StatusCode) + "):" + Url));
}

void TImpl::InstallLogRelay(bool Install) {
    if (Install) {
        Scheduler->OnLogLine = [this](THttpDwnld& sender, const std::string& text) {
            RelayLog(sender, text);
        };
    } else {
        Scheduler->OnLogLine = nullptr;
    }
}

}  // namespace korvel::scanner
