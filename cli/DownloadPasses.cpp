#include "cli/DownloadPasses.h"

#include <unistd.h>

#include <cstdio>

namespace korvel::cli {

namespace {

constexpr int kThresholdTooBig = 2;
constexpr int kInterrupted = 130;

int ReadImgSize(const core::Settings& settings) {
    return settings.ReadInteger(core::Settings::kSection, core::Settings::kImgSize, -1);
}

}  // namespace

DownloadPasses::DownloadPasses(core::Dispatcher& dispatcher, core::SearchSession& session,
                               bool refuseHtml)
    : dispatcher_(dispatcher),
      session_(session),
      rows_(session.Rows()),
      threshold_(core::SizeThreshold(ReadImgSize(session.Flow().GetSettings()))),
      imgSize_(ReadImgSize(session.Flow().GetSettings())) {
    const core::Settings& settings = session.Flow().GetSettings();
    // Handed whole to every parallel bar with the other bar settings.
    bar_.SetRefuseHtmlAnswers(refuseHtml);
    if (!threshold_) {
        std::fprintf(stderr,
                     "korvel-cli: a minimum size of %d KB does not fit in 32 bits; "
                     "nothing will be downloaded\n",
                     imgSize_);
        return;
    }
    timer_ = std::make_unique<core::PostingTimer>(dispatcher, std::chrono::milliseconds(1000));
    session.EnableDownloads(bar_, *timer_);
    runner_ = &session.Runner();
    // A one-at-a-time pass shows its bar's file; a parallel pass the
    // newest of its transfers.
    const bool parallel = settings.ParallelDownloads() > 1;
    progress_ = std::make_unique<PassProgress>(
        stderr, ::isatty(STDERR_FILENO) != 0, *threshold_, [this, parallel] {
            return parallel ? runner_->ShownTransferUrl() : bar_.HttpServerFileName();
        });
    bar_.SetGaugeView(progress_.get());
    runner_->SetProgressView(progress_.get());
    rows_.AddObserver(progress_.get());
    runner_->StartWhenReady();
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
        dispatcher_.ProcessPending();
        rows_.RemoveObserver(progress_.get());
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
    const auto settled = [this] { return !runner_->PassRunning() && !AnyAwaiting(); };
    while (!settled() && !interrupted()) {
        if (!runner_->PassRunning()) {
            runner_->StartPass();
        }
        dispatcher_.RunUntil([&] { return settled() || interrupted(); },
                             std::chrono::milliseconds(500));
    }
    runner_->Shutdown();
    dispatcher_.ProcessPending();  // the last row changes reach the progress lines
    if (!settled()) {
        std::fprintf(stderr,
                     "korvel-cli: interrupted; partly downloaded files are kept and resumed by "
                     "the next run\n");
        return kInterrupted;
    }
    return 0;
}

}  // namespace korvel::cli
