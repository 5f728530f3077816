#pragma once

#include <QString>

#include <cstdint>

#include "core/downloads/DownloadProgress.h"
#include "core/search/SearchState.h"

namespace korvel::app {

// The search state in the status bar's words: while searching, the pages
// fetched and queued and the current host; at the end, done or stopped
// with the pages, the pictures found and the time.
QString SearchStateText(core::SearchPhase phase, const core::SearchFigures& figures);

// The overall line of the downloads: "3 / 12 个文件，1.2 MB / 4.0 MB，
// 350 KB/s，剩余 0:09", or the end: "全部完成：...".
QString OverallText(const core::DownloadProgress& progress);

// "1.2 MB", "512 B".
QString ReadableBytes(std::int64_t bytes);

}  // namespace korvel::app
