#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/engine/DownloadBar.h"

namespace korvel::cli {

// The download bar's gauge on a terminal: one line on `out`, rewritten in
// place at most ten times a second, with the bytes received, the percentage
// and the rate. Off a terminal it prints nothing while the download runs.
class ProgressLine : public core::GaugeView {
public:
    ProgressLine(std::FILE* out, bool terminal);

    void GaugeChanged(const core::GaugeState& state) override;
    // Ends the progress line, if one was drawn.
    void Finish();

    // The most bytes this download reported, and how long it has run.
    std::int64_t Received() const;
    double Seconds() const;

private:
    void Draw(const core::GaugeState& state);

    std::FILE* out_;
    bool terminal_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    std::int64_t received_ = 0;
    bool drawn_ = false;
};

}  // namespace korvel::cli
