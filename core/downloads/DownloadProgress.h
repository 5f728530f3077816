#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "core/rows/PictureRow.h"

namespace korvel::core {

// The downloads of the list at one moment: the files that are or were to be
// downloaded (pending at or above the minimum, downloading, downloaded or
// failed) and their bytes.
struct DownloadTotals {
    int files = 0;
    int downloaded = 0;
    int failed = 0;
    int downloading = 0;
    std::int64_t bytesTotal = 0;  // the known sizes of the files
    std::int64_t bytesDone = 0;   // downloaded files whole, downloading ones so far

    // Files still to download or being downloaded.
    int Left() const { return files - downloaded - failed; }
};

// `threshold` as for StatusOf.
DownloadTotals CountDownloads(const std::vector<PictureRow>& rows, std::optional<int> threshold);

// The overall progress of the downloads as the front ends show it: the
// totals, the speed over the last seconds, the time left, and whether the
// downloads have all ended. Fed with the totals now and then; one thread.
class DownloadProgress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kSpeedWindow{5};

    // True when the downloads have just ended: a file was downloading or
    // has ended since the last update, and now no file is left to download
    // or being downloaded.
    bool Update(const DownloadTotals& totals, Clock::time_point now);

    const DownloadTotals& Totals() const { return totals_; }
    // Bytes per second over the last kSpeedWindow (0 before two samples).
    double BytesPerSecond() const;
    // The bytes left at the current speed; nothing without a speed.
    std::optional<std::chrono::seconds> TimeLeft() const;
    // The last downloads have ended, and none has begun since.
    bool AllDone() const { return allDone_; }

private:
    DownloadTotals totals_;
    std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
    bool active_ = false;
    bool allDone_ = false;
};

}  // namespace korvel::core
