/*
 * Counts the rows by status into totals, and turns a series of totals into a speed, a time left
 * and a signal that the downloads have ended. Update keeps time-stamped byte counts trimmed to
 * about kSpeedWindow, which BytesPerSecond and TimeLeft read; `active_` and `allDone_` carry
 * across calls whether downloads were seen running.
 */
#include "core/downloads/DownloadProgress.h"

#include "core/rows/RowStatus.h"
#include "core/settings/IntegerText.h"

namespace korvel::core {

namespace {

// The expected size when positive, else the parsed size text, else 0: expected 0 with sizeText "
// 2048 " gives 2048, and "-1" gives 0.
std::int64_t KnownSize(const PictureRow& row) {
    if (row.expected > 0) {
        return row.expected;
    }
    const auto size = ParseDecimal(TrimBlanks(row.sizeText));
    return size && *size > 0 ? *size : 0;
}

}  // namespace

DownloadTotals CountDownloads(const std::vector<PictureRow>& rows, std::optional<int> threshold) {
    DownloadTotals totals;
    for (const auto& row : rows) {
        switch (StatusOf(row, threshold)) {
            case RowStatus::waitingForSize:
            case RowStatus::skipped:
                // These rows are left out of every total, `files` included.
                continue;
            case RowStatus::downloading:
                ++totals.downloading;
                // A file in transfer adds only the bytes received so far, while the downloaded
                // ones add their whole known size.
                totals.bytesDone += row.received;
                break;
            case RowStatus::downloaded:
                ++totals.downloaded;
                totals.bytesDone += KnownSize(row);
                break;
            case RowStatus::failed:
                ++totals.failed;
                break;
            case RowStatus::pending:
                break;
        }
        ++totals.files;
        totals.bytesTotal += KnownSize(row);
    }
    return totals;
}

bool DownloadProgress::Update(const DownloadTotals& totals, Clock::time_point now) {
    // Rows deleted or a new list: the bytes went down, the old samples say nothing.
    if (totals.bytesDone < totals_.bytesDone) {
        samples_.clear();
    }
    // A file that ended since the last look counts as work seen, so a pass
    // quicker than the look still ends in "all done".
    const bool ended = totals.downloaded + totals.failed > totals_.downloaded + totals_.failed;
    totals_ = totals;
    samples_.emplace_back(now, totals.bytesDone);
    // At least two samples stay. With samples at 0 s, 3 s and 7 s and now at 7 s, the one at 0 s
    // is dropped (7 > 5) and the one at 3 s stays.
    while (samples_.size() > 2 && now - samples_.front().first > kSpeedWindow) {
        samples_.pop_front();
    }
    if (totals.downloading > 0 || (ended && totals.Left() > 0)) {
        active_ = true;
        allDone_ = false;
        return false;
    }
    // With 4 files, 3 downloaded and 1 failed, Left() is 0: this reports the end once, then
    // `active_` is cleared so the next call returns false.
    if ((active_ || ended) && totals.Left() == 0) {
        active_ = false;
        allDone_ = true;
        return true;
    }
    return false;
}

double DownloadProgress::BytesPerSecond() const {
    if (samples_.size() < 2) {
        return 0;
    }
    const auto& [firstTime, firstBytes] = samples_.front();
    const auto& [lastTime, lastBytes] = samples_.back();
    const double seconds = std::chrono::duration<double>(lastTime - firstTime).count();
    if (seconds <= 0 || lastBytes <= firstBytes) {
        return 0;
    }
    // 1,000,000 bytes gained between samples 4 s apart give 250,000 bytes per second.
    return static_cast<double>(lastBytes - firstBytes) / seconds;
}

std::optional<std::chrono::seconds> DownloadProgress::TimeLeft() const {
    const double speed = BytesPerSecond();
    const auto left = totals_.bytesTotal - totals_.bytesDone;
    if (speed <= 0 || left <= 0) {
        return std::nullopt;
    }
    // Rounded to the nearest second: 1,300,000 bytes left at 250,000 per second is 5.2 s, which
    // gives 5.
    return std::chrono::seconds(static_cast<long long>(static_cast<double>(left) / speed + 0.5));
}

}  // namespace korvel::core
