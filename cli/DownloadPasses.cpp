#include "cli/DownloadPasses.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "app/core/DownloadRunner.h"
#include "app/core/PostingTimer.h"
#include "cli/PassProgress.h"
#include "downloadbar/TDownBar.h"

namespace korvel::cli {

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted.store(true);
}

// Ctrl-C and SIGTERM set `interrupted` while the passes run; the previous
// handlers come back afterwards.
class InterruptGuard {
public:
    InterruptGuard() {
        interrupted.store(false);
        struct sigaction action {};
        action.sa_handler = &OnInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~InterruptGuard() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

std::size_t CountAwaiting(const core::PictureRows& rows, int threshold) {
    std::size_t count = 0;
    for (const auto& row : rows.Snapshot()) {
        count += core::AwaitsDownload(row, threshold) ? 1 : 0;
    }
    return count;
}

}  // namespace

int RunDownloadPasses(platform::Dispatcher& dispatcher, core::PictureRows& rows,
                      const core::Settings& settings) {
    const int imgSize =
        settings.ReadInteger(core::Settings::kSection, core::Settings::kImgSize, -1);
    const auto threshold = core::SizeThreshold(imgSize);
    if (!threshold) {
        std::fprintf(stderr,
                     "korvel-cli: a minimum size of %d KB does not fit in 32 bits; "
                     "nothing was downloaded\n",
                     imgSize);
        return 2;
    }
    const std::size_t awaiting = CountAwaiting(rows, *threshold);
    if (awaiting == 0) {
        return 0;
    }

    InterruptGuard guard;
    downloadbar::TDownBar bar;
    PassProgress progress(stderr, ::isatty(STDERR_FILENO) != 0, bar, awaiting);
    bar.SetGaugeView(&progress);
    rows.AddObserver(&progress);
    core::PostingTimer timer(dispatcher, std::chrono::milliseconds(1000));
    core::DownloadRunner runner(dispatcher, rows, settings, bar, timer);
    bool passEnded = false;
    runner.OnPassEnded = [&](core::PassOutcome) { passEnded = true; };

    runner.StartPass();
    // After each pass the rows are looked at; the timer starts the next one.
    bool settled = false;
    while (!settled && !interrupted.load()) {
        dispatcher.RunUntil([&] { return passEnded || interrupted.load(); },
                            std::chrono::milliseconds(500));
        if (passEnded) {
            passEnded = false;
            settled = CountAwaiting(rows, *threshold) == 0;
        }
    }
    runner.Shutdown();
    dispatcher.ProcessPending();  // the last row changes reach the observer
    rows.RemoveObserver(&progress);
    if (!settled) {
        std::fprintf(stderr,
                     "korvel-cli: interrupted; partly downloaded files are kept and resumed by "
                     "the next run\n");
        return 130;
    }
    return 0;
}

}  // namespace korvel::cli
