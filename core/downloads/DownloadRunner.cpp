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
    return StartPassOver(std::nullopt);
}

bool DownloadRunner::StartPassOf(std::vector<std::uint64_t> keys) {
    if (keys.empty()) {
        return false;
    }
    return StartPassOver(std::move(keys));
}

bool DownloadRunner::StartPassOver(std::optional<std::vector<std::uint64_t>> only) {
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
    chosenPass_ = only.has_value();
    if (only) {
        pass_->TakeOnly(std::move(*only));
    }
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
        if (chosenPass_) {
            again_ = true;  // not one of the chosen rows: a later pass takes it
            return;
        }
        if (!pass_->Feed(row.key)) {
            again_ = true;  // the pass is ending: the next one takes it
        }
        return;
    }
    if (ready_ && AutoDownload()) {
        StartPass();
    }
}

std::optional<int> DownloadRunner::Threshold() {
    ReadSettings();
    return threshold_;
}

bool DownloadRunner::AutoDownload() {
    ReadSettings();
    return autoDownload_;
}

void DownloadRunner::ReadSettings() {
    const auto now = std::chrono::steady_clock::now();
    if (!thresholdReadAt_ || now - *thresholdReadAt_ > kThresholdKept) {
        threshold_ =
            SizeThreshold(settings_.ReadInteger(Settings::kSection, Settings::kImgSize, -1));
        autoDownload_ = settings_.ReadInteger(Settings::kSection, Settings::kAutoDownload, 1) != 0;
        thresholdReadAt_ = now;
    }
}

void DownloadRunner::PassEnded(PassOutcome outcome) {
    // Only a pass that looked at all its rows starts the ticks and lets
    // ready rows start passes; they go on for the rest of the run. A pass of
    // chosen rows does not start them, and with AutoDownload at 0 nothing
    // does: the other rows wait for the user, and the ticks stop (a retry
    // may have turned them on).
    const bool completed = outcome == PassOutcome::Completed && !shutDown_;
    const bool chosen = chosenPass_;
    chosenPass_ = false;
    thresholdReadAt_.reset();  // the settings may have changed during the pass
    const bool goOn = completed && AutoDownload() && (!chosen || ready_);
    if (goOn) {
        timer_.SetEnabled(true);
        ready_ = true;
    } else if (completed) {
        timer_.SetEnabled(false);
    }
    const bool again = again_;
    again_ = false;
    if (OnPassEnded) {
        OnPassEnded(outcome);
    }
    if (again && goOn && !PassRunning()) {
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
