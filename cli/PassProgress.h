#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "core/engine/DownloadBar.h"
#include "core/rows/PictureRows.h"

namespace korvel::cli {

// What `korvel-cli scan --download` shows on stderr: on a terminal, the
// file in progress as one line rewritten in place ("[3/12]  45%  URL");
// everywhere, one line for each row that ends downloaded or failed. The
// count grows as rows come to await download while the scan goes on.
class PassProgress : public core::GaugeView, public core::PictureRowsObserver {
public:
    // `threshold`: the minimum size in bytes; `shownUrl`: the address of
    // the file whose gauge changes, read on the thread that changes it.
    PassProgress(std::FILE* out, bool terminal, int threshold,
                 std::function<std::string()> shownUrl);

    // Download threads.
    void GaugeChanged(const core::GaugeState& state) override;
    // Main thread.
    void RowAdded(std::size_t index, const core::PictureRow& row) override;
    void RowChanged(std::size_t index, const core::PictureRow& row) override;

private:
    // mutex_ held: a row counts once it awaits download.
    void Count(const core::PictureRow& row);
    void EndLine();  // mutex_ held

    std::FILE* out_;
    const bool terminal_;
    const int threshold_;
    std::function<std::string()> shownUrl_;
    std::mutex mutex_;
    std::set<std::uint64_t> counted_;  // rows that awaited download
    std::set<std::uint64_t> ended_;    // counted rows that a pass has ended
    std::chrono::steady_clock::time_point lastDraw_;
    int lastPercent_ = -1;
    bool drawn_ = false;
};

}  // namespace korvel::cli
