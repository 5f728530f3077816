/*
 * Runs one DownloadPass on this thread over the shared rows, settings and bar, and stores the
 * outcome that the pass returns.
 */
#include "app/core/Downthread.h"

namespace korvel::core {

TDownthread::TDownthread(platform::Dispatcher& dispatcher, PictureRows& rows,
                         const Settings& settings, downloadbar::TDownBar& bar)
    : Thread(dispatcher), rows_(rows), settings_(settings), bar_(bar) {}

void TDownthread::Execute() {
    // Terminated is handed over as a callback, so the pass can ask while it runs whether the
    // thread was told to stop.
    DownloadPass pass(rows_, settings_, bar_, [this] { return Terminated(); });
    outcome_ = pass.Run();
}

}  // namespace korvel::core
