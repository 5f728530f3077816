#pragma once

#include "app/core/PictureRows.h"
#include "app/core/Settings.h"
#include "platform/Dispatcher.h"

namespace korvel::cli {

// `korvel-cli scan --download`, once the scan has ended: runs download
// passes over the rows, as the desktop program's runner does, until every
// row is downloaded, failed or below the minimum size, with the progress on
// stderr. Ctrl-C stops the file in progress and keeps its part for the next
// run. Returns the exit code: 0, 2 when the minimum size does not fit in 32
// bits, 130 when interrupted.
int RunDownloadPasses(platform::Dispatcher& dispatcher, core::PictureRows& rows,
                      const core::Settings& settings);

}  // namespace korvel::cli
