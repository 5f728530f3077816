#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/downloads/DownloadProgress.h"
#include "core/search/SearchState.h"

namespace korvel::app {

// The search state in the status bar's words: while searching, the pages
// fetched and queued and the current host; at the end, done or stopped
// with the pages, the pictures found and the time.
QString SearchStateText(core::SearchPhase phase, const core::SearchFigures& figures);

// The page a search has waited for with no answer yet, and how long.
QString WaitingText(const std::string& url, std::chrono::seconds waited);

// The overall line of the downloads: "3 / 12 个文件，1.2 MB / 4.0 MB，
// 350 KB/s，剩余 0:09"; at the end "全部完成：..." when every file came, or
// "下载结束：..." with the number that failed. While `searching`, more rows
// may come, so the line never says the downloads are over.
QString OverallText(const core::DownloadProgress& progress, bool searching);

// What "Stop downloads" did: the files left to download, or none.
QString StoppedDownloadsText(const core::DownloadTotals& totals);

// "1.2 MB", "512 B".
QString ReadableBytes(std::int64_t bytes);

}  // namespace korvel::app
