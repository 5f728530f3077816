/*
 * Runs one download pass on a thread of its own, with the thread's Terminated() as the pass's stop
 * check, and keeps how the pass ended in outcome_.
 */
#include "core/Downthread.h"

namespace korvel::core {

TDownthread::TDownthread(platform::Dispatcher& dispatcher, PictureRows& rows,
                         const Settings& settings, downloadbar::TDownBar& bar,
                         ParallelBars* parallelBars)
    : Thread(dispatcher),
      rows_(rows),
      settings_(settings),
      bar_(bar),
      parallelBars_(parallelBars) {}

void TDownthread::Execute() {
    DownloadPass pass(
        rows_, settings_, bar_, [this] { return Terminated(); }, parallelBars_);
    outcome_ = pass.Run();
}

}  // namespace korvel::core
