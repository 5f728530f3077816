#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/core/PictureRows.h"
#include "downloadbar/GaugeView.h"
#include "downloadbar/TDownBar.h"

namespace korvel::cli {

// What `korvel-cli scan --download` shows on stderr: on a terminal, the
// file in progress as one line rewritten in place ("[3/12]  45%  URL");
// everywhere, one line for each row that ends downloaded or failed.
class PassProgress : public downloadbar::GaugeView, public core::PictureRowsObserver {
public:
    PassProgress(std::FILE* out, bool terminal, const downloadbar::TDownBar& bar,
                 std::size_t total);

    // Download thread.
    void GaugeChanged(const downloadbar::GaugeState& state) override;
    // Main thread.
    void RowChanged(std::size_t index, const core::PictureRow& row) override;

private:
    void EndLine();  // mutex_ held

    std::FILE* out_;
    const bool terminal_;
    const downloadbar::TDownBar& bar_;
    const std::size_t total_;
    std::mutex mutex_;
    std::size_t finished_ = 0;
    std::chrono::steady_clock::time_point lastDraw_;
    int lastPercent_ = -1;
    bool drawn_ = false;
};

}  // namespace korvel::cli
