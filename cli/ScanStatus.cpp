/*
 * Watches the rows of a scan for the terminal and for the closing summary. RowAdded and RowChanged
 * both go through Look, which records the disk state of a row's file the first time the row names
 * a save path, and prints one stderr line when the row ends. Refresh rebuilds the status line from
 * the counts set by Pages and SearchEnded, adding download totals once DownloadsFrom has set a
 * threshold; GaugeChanged may write the bar position from another thread. Figures uses the
 * recorded marks to split downloaded rows into files fetched by this run and files that were
 * already whole.
 */
#include "cli/ScanStatus.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/HumanUnits.h"
#include "cli/Terminal.h"
#include "core/rows/RowStatus.h"

namespace korvel::cli {

namespace {}  // namespace

// An empty path, a failed stat or anything other than a regular file gives the default mark, whose
// size of -1 means "no file" to AlreadyThere and Figures.
FileMark FileMark::Of(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    return {info.st_size, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

namespace {

// "1 page", but "0 pages" and "3 pages".
std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void ScanStatus::Pages(int done, int queued) {
    pagesDone_ = done;
    pagesQueued_ = queued;
}

void ScanStatus::SearchEnded() {
    searching_ = false;
}

void ScanStatus::RowAdded(std::size_t, const core::PictureRow& row) {
    Look(row);
}

void ScanStatus::RowChanged(std::size_t, const core::PictureRow& row) {
    Look(row);
}

// The first mark is taken only once per key, before this run can write the file. A row already
// downloaded at that moment is a job's row from an earlier run, so it never gets a line of its own
// here.
void ScanStatus::Look(const core::PictureRow& row) {
    if (!row.savePath.empty() && before_.count(row.key) == 0) {
        before_[row.key] = FileMark::Of(row.savePath);
        if (row.state == core::RowState::rowDownloaded) {
            endedBefore_.insert(row.key);  // a job's row, downloaded by an earlier run
        }
    }
    // ended_.insert fails for a key it already holds, so a row that keeps changing after its end
    // is still told only once.
    if (!threshold_ || terminal_.Quiet() || row.state == core::RowState::rowPending ||
        endedBefore_.count(row.key) != 0 || !ended_.insert(row.key).second) {
        return;
    }
    if (row.state == core::RowState::rowDownloaded) {
        terminal_.Line(stderr,
                       (AlreadyThere(row) ? "already there: " : "downloaded ") + row.savePath);
    } else {
        terminal_.Line(stderr, "failed: " + row.reason);
    }
}

void ScanStatus::GaugeChanged(const core::GaugeState& state) {
    gaugePosition_ = state.position;
}

std::string ScanStatus::DownloadText(const std::vector<core::PictureRow>& rows) {
    core::DownloadTotals totals = core::CountDownloads(rows, threshold_);
    // A one-at-a-time pass shows its file through the bar, not the row.
    const std::int64_t onBar = totals.downloading == 0 ? gaugePosition_.load() : 0;
    totals.bytesDone += onBar;
    progress_.Update(totals, std::chrono::steady_clock::now());
    const int current =
        totals.downloaded + totals.failed + std::max(totals.downloading, onBar > 0 ? 1 : 0);
    // The min keeps the shown number from passing the total.
    std::string text = "file " + std::to_string(std::min(current, totals.files)) + " of " +
                       std::to_string(totals.files) + " | " +
                       HumanBytes(static_cast<double>(totals.bytesDone)) + " of " +
                       HumanBytes(static_cast<double>(totals.bytesTotal));
    const double speed = progress_.BytesPerSecond();
    if (speed > 0) {
        text += " | " + HumanBytes(speed) + "/s";
    }
    if (const auto left = progress_.TimeLeft()) {
        text += " | " + HumanSeconds(left->count()) + " left";
    }
    return text;
}

void ScanStatus::Refresh(const std::vector<core::PictureRow>& rows) {
    std::string text;
    if (searching_) {
        text = "searching: " + Plural(static_cast<std::size_t>(pagesDone_), "page", "pages") +
               " fetched, " + std::to_string(pagesQueued_) + " queued, " +
               Plural(rows.size(), "picture", "pictures") + " listed";
    }
    // Download figures come first, and the search text follows after " | ".
    if (threshold_ && core::CountDownloads(rows, threshold_).files > 0) {
        text = DownloadText(rows) + (text.empty() ? "" : " | " + text);
    }
    terminal_.Status(text);
}

bool ScanStatus::AlreadyThere(const core::PictureRow& row) const {
    if (endedBefore_.count(row.key) != 0) {
        return true;
    }
    // Untouched by this run: its length and its change time are those it had.
    const auto before = before_.find(row.key);
    // A file missing at first sight (size -1) is never already there; an equal mark means the same
    // length and change time as when the row first named it.
    return before != before_.end() && before->second.size >= 0 &&
           before->second == FileMark::Of(row.savePath);
}

ScanFigures ScanStatus::Figures(const std::vector<core::PictureRow>& rows) const {
    ScanFigures figures;
    figures.listed = rows.size();
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    for (const core::PictureRow& row : rows) {
        // Without --download, StatusOf gets a threshold of 0.
        switch (core::StatusOf(row, threshold_ ? threshold_ : std::optional<int>(0))) {
            case core::RowStatus::downloaded:
                if (AlreadyThere(row)) {
                    ++figures.alreadyThere;
                } else {
                    const auto before = before_.find(row.key);
                    const std::int64_t had = before == before_.end()
                                                 ? 0
                                                 : std::max<std::int64_t>(before->second.size, 0);
                    ++figures.downloaded;
                    figures.bytes +=
                        std::max<std::int64_t>(FileMark::Of(row.savePath).size - had, 0);
                }
                break;
            case core::RowStatus::failed:
                ++figures.failed;
                break;
            case core::RowStatus::skipped:
                ++figures.skipped;
                break;
            default:
                ++figures.left;
                break;
        }
    }
    return figures;
}

}  // namespace korvel::cli
