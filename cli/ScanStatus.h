#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/downloads/DownloadProgress.h"
#include "core/engine/DownloadBar.h"
#include "core/rows/PictureRows.h"

namespace korvel::cli {

class Terminal;

// How the rows of a scan ended, for its summary.
struct ScanFigures {
    std::size_t listed = 0;
    std::size_t downloaded = 0;    // fetched by this run
    std::size_t alreadyThere = 0;  // whole on the disk before this run looked
    std::size_t failed = 0;
    std::size_t skipped = 0;  // below the minimum size
    std::size_t left = 0;     // to download still (a stopped run)
    std::int64_t bytes = 0;   // written by this run
    double seconds = 0;       // since the scan began
};

// A file as the disk has it: its length (-1 when there is none) and the
// time of its last change, which any write moves.
struct FileMark {
    std::int64_t size = -1;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    static FileMark Of(const std::string& path);
    bool operator==(const FileMark&) const = default;
};

// What `korvel-cli scan` shows while it runs: on the terminal's status line
// the pages fetched and queued while the search runs, then, with
// --download, files n of N, bytes, speed and time left; on stderr one line
// for each picture that ends downloaded, already there or failed (not with
// --quiet). It also measures what the summary says: a file is looked at
// when its row first names it, before any download, so that a file that
// was whole already (not written since) is told from one this run fetched. Main thread, but for the
// bar's gauge.
class ScanStatus : public core::PictureRowsObserver, public core::GaugeView {
public:
    explicit ScanStatus(Terminal& terminal) : terminal_(terminal) {}

    // With --download: the minimum size in bytes, before the first row.
    void DownloadsFrom(int threshold) { threshold_ = threshold; }
    // The scanner's counts (OnUpdatedStats) and the search's end.
    void Pages(int done, int queued);
    void SearchEnded();
    // Draws the status line anew from `rows`; called a few times a second.
    void Refresh(const std::vector<core::PictureRow>& rows);

    void RowAdded(std::size_t index, const core::PictureRow& row) override;
    void RowChanged(std::size_t index, const core::PictureRow& row) override;
    // The one-at-a-time bar's file (any thread).
    void GaugeChanged(const core::GaugeState& state) override;

    ScanFigures Figures(const std::vector<core::PictureRow>& rows) const;

private:
    void Look(const core::PictureRow& row);
    // Downloaded by an earlier run, and not written by this one.
    bool AlreadyThere(const core::PictureRow& row) const;
    std::string DownloadText(const std::vector<core::PictureRow>& rows);

    Terminal& terminal_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::optional<int> threshold_;  // with --download
    int pagesDone_ = 0;
    int pagesQueued_ = 0;
    bool searching_ = true;
    std::map<std::uint64_t, FileMark> before_;  // key: its file when the row first named it
    std::set<std::uint64_t> ended_;             // rows whose end was told
    std::set<std::uint64_t> endedBefore_;       // rows downloaded already when first seen
    std::atomic<std::int64_t> gaugePosition_{0};
    core::DownloadProgress progress_;
};

}  // namespace korvel::cli
