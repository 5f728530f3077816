/*
 * Drives the downloads of the command-line scan through the session's runner. The constructor
 * turns the minimum size into a threshold; when one exists, it enables downloads on its own bar
 * and a one-second timer, and it restarts a pass whenever one ends while rows still await. Finish
 * keeps passes going and runs the dispatcher until nothing runs or awaits, or until the caller
 * interrupts. The destructor disables downloads and drains posted work before unhooking the bar's
 * view.
 */
#include "cli/DownloadPasses.h"

#include "cli/Terminal.h"

namespace korvel::cli {

namespace {

// Exit code when the minimum size gives no threshold.
constexpr int kThresholdTooBig = 2;
// 128 plus SIGINT's number 2, the exit status shells use for a Ctrl-C.
constexpr int kInterrupted = 130;

int ReadImgSize(const core::Settings& settings) {
    return settings.ReadInteger(core::Settings::kSection, core::Settings::kImgSize, -1);
}

}  // namespace

DownloadPasses::DownloadPasses(core::Dispatcher& dispatcher, core::SearchSession& session,
                               ScanStatus& status, bool refuseHtml)
    : dispatcher_(dispatcher),
      session_(session),
      rows_(session.Rows()),
      threshold_(core::SizeThreshold(ReadImgSize(session.Flow().GetSettings()))),
      imgSize_(ReadImgSize(session.Flow().GetSettings())),
      status_(status) {
    // Handed whole to every parallel bar with the other bar settings.
    bar_.SetRefuseHtmlAnswers(refuseHtml);
    // Without a threshold, runner_ stays null; Finish and the destructor both check for that.
    if (!threshold_) {
        Terminal::Instance().Line(stderr, "korvel-cli: a minimum size of " +
                                              std::to_string(imgSize_) +
                                              " KB does not fit in 32 bits; nothing will be "
                                              "downloaded");
        return;
    }
    status_.DownloadsFrom(*threshold_);
    timer_ = std::make_unique<core::PostingTimer>(dispatcher, std::chrono::milliseconds(1000));
    session.EnableDownloads(bar_, *timer_);
    runner_ = &session.Runner();
    // A one-at-a-time pass shows its file through the bar; a parallel pass
    // through its rows.
    bar_.SetGaugeView(&status_);
    runner_->StartWhenReady();
    // Restarts at once while any row still waits, so rows that became ready during the pass are
    // not left behind.
    runner_->OnPassEnded = [this](core::PassOutcome) {
        if (AnyAwaiting()) {
            runner_->StartPass();
        }
    };
}

DownloadPasses::~DownloadPasses() {
    if (runner_) {
        runner_ = nullptr;
        session_.DisableDownloads();  // stops and waits for a pass still running
        // Runs the work the stopped pass posted while the bar still has its view.
        dispatcher_.ProcessPending();
        bar_.SetGaugeView(nullptr);
    }
}

bool DownloadPasses::AnyAwaiting() const {
    for (const auto& row : rows_.Snapshot()) {
        if (core::AwaitsDownload(row, *threshold_)) {
            return true;
        }
    }
    return false;
}

int DownloadPasses::Finish(const std::function<bool()>& interrupted) {
    if (!runner_) {
        return kThresholdTooBig;
    }
    // Done only when no pass runs and no row awaits; a pass can end while rows still wait.
    const auto settled = [this] { return !runner_->PassRunning() && !AnyAwaiting(); };
    while (!settled() && !interrupted()) {
        if (!runner_->PassRunning()) {
            runner_->StartPass();
        }
        // The 500 ms bound on each wait lets the loop check again for a pass to start or an
        // interrupt.
        dispatcher_.RunUntil([&] { return settled() || interrupted(); },
                             std::chrono::milliseconds(500));
    }
    runner_->Shutdown();
    dispatcher_.ProcessPending();  // the last row changes reach the progress lines
    // Reached only through an interrupt, since the loop otherwise stops once settled.
    if (!settled()) {
        Terminal::Instance().Line(stderr,
                                  "korvel-cli: interrupted; partly downloaded files are kept and "
                                  "resumed by the next run");
        return kInterrupted;
    }
    return 0;
}

}  // namespace korvel::cli
