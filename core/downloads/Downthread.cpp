/*
 * Runs one DownloadPass on its own thread. Its stop check reads both the thread's terminated flag
 * and the shared `cancel` flag. The chosen keys are passed on if set, and the outcome is stored
 * for Outcome.
 */
#include "core/downloads/Downthread.h"

namespace korvel::core {

TDownthread::TDownthread(platform::Dispatcher& dispatcher, PictureRows& rows,
                         const Settings& settings, downloadbar::TDownBar& bar,
                         ParallelBars* parallelBars, const std::atomic<bool>* cancel)
    : Thread(dispatcher),
      rows_(rows),
      settings_(settings),
      bar_(bar),
      parallelBars_(parallelBars),
      cancel_(cancel) {}

void TDownthread::Execute() {
    DownloadPass pass(
        rows_, settings_, bar_,
        [this] { return Terminated() || (cancel_ != nullptr && cancel_->load()); }, parallelBars_,
        cancel_, &feed_);
    if (only_) {
        // Copied, so `only_` stays as it was.
        pass.TakeOnly(*only_);
    }
    outcome_ = pass.Run();
    feed_.Detach();  // also when the pass ended before it took a row
}

}  // namespace korvel::core
