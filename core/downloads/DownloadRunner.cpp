#include "core/downloads/DownloadRunner.h"

namespace korvel::core {

DownloadRunner::DownloadRunner(platform::Dispatcher& dispatcher, PictureRows& rows,
                               const Settings& settings, downloadbar::TDownBar& bar,
                               IntervalTimer& timer)
    : dispatcher_(dispatcher), rows_(rows), settings_(settings), bar_(bar), timer_(timer) {
    timer_.SetTick([this] { StartPass(); });
    rows_.AddObserver(this);
}

DownloadRunner::~DownloadRunner() {
    rows_.RemoveObserver(this);
    OnPassEnded = nullptr;
    Shutdown();
    timer_.SetTick(nullptr);
}

bool DownloadRunner::StartPass() {
    if (shutDown_ || PassRunning() || rows_.Count() == 0) {
        return false;
    }
    ReleasePass();
    if (context_) {
        // No pass runs, so the bar is idle; a parallel pass's bars take the
        // settings of this one, whole.
        bar_.SetRequestContext(*context_);
    }
    pass_ = std::make_shared<TDownthread>(dispatcher_, rows_, settings_, bar_, &parallelBars_,
                                          &cancel_);
    pass_->SetOnTerminate([this](platform::Thread& thread) {
        PassEnded(static_cast<TDownthread&>(thread).Outcome());
    });
    pass_->Resume();
    return true;
}

void DownloadRunner::RowReady(const PictureRow& row) {
    // Progress of a row in transfer and rows done say nothing new; they are
    // most of the changes, so they are passed over before the settings are read.
    if (shutDown_ || row.state != RowState::rowPending || row.awaitingSize || row.downloading) {
        return;
    }
    const auto threshold = Threshold();
    if (!threshold || !AwaitsDownload(row, *threshold)) {
        return;
    }
    if (PassRunning()) {
        if (!pass_->Feed(row.key)) {
            again_ = true;  // the pass is ending: the next one takes it
        }
        return;
    }
    if (ready_) {
        StartPass();
    }
}

std::optional<int> DownloadRunner::Threshold() {
    const auto now = std::chrono::steady_clock::now();
    if (!thresholdReadAt_ || now - *thresholdReadAt_ > kThresholdKept) {
        threshold_ =
            SizeThreshold(settings_.ReadInteger(Settings::kSection, Settings::kImgSize, -1));
        thresholdReadAt_ = now;
    }
    return threshold_;
}

void DownloadRunner::PassEnded(PassOutcome outcome) {
    // Only a pass that looked at all its rows starts the ticks and lets
    // ready rows start passes; they go on for the rest of the run.
    const bool completed = outcome == PassOutcome::Completed && !shutDown_;
    if (completed) {
        timer_.SetEnabled(true);
        ready_ = true;
    }
    const bool again = again_;
    again_ = false;
    if (OnPassEnded) {
        OnPassEnded(outcome);
    }
    if (again && completed && !PassRunning()) {
        StartPass();
    }
}

void DownloadRunner::StartSoon() {
    if (!StartPass() && !shutDown_) {
        timer_.SetEnabled(true);
    }
}

void DownloadRunner::Shutdown() {
    shutDown_ = true;
    ready_ = false;
    timer_.SetEnabled(false);
    CancelPass();
    ReleasePass();
}

void DownloadRunner::StopPasses() {
    // The pass first: one that had just completed would otherwise turn the
    // timer and the start by ready rows back on as it ends.
    CancelPass();
    timer_.SetEnabled(false);
    ready_ = false;
    again_ = false;
    // The next pass starts afresh.
    cancel_.store(false);
    ReleasePass();
}

void DownloadRunner::CancelPass() {
    if (PassRunning()) {
        cancel_.store(true);
        pass_->Terminate();
        // Once: a file that starts after this reads the cancel and ends.
        bar_.Stop();
        parallelBars_.StopAll();
        while (!pass_->Finished()) {
            pass_->WaitFor(std::chrono::milliseconds(50));
        }
    }
}

void DownloadRunner::ReleasePass() {
    if (pass_ != nullptr) {
        // A finished thread has been joined; only the object is left.
        dispatcher_.Post([finished = std::move(pass_)] {});
    }
}

}  // namespace korvel::core
