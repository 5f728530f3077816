#pragma once

#include <QTimer>

#include <atomic>

#include "core/timers/IntervalTimer.h"

namespace korvel::app {

// The main window's Timer1: an interval timer driven by Qt's event loop.
// SetEnabled may be called from any thread (a download pass enables it);
// the change is made on the timer's own thread.
class TQtIntervalTimer : public core::IntervalTimer {
public:
    explicit TQtIntervalTimer(std::chrono::milliseconds interval);
    TQtIntervalTimer(const TQtIntervalTimer&) = delete;
    TQtIntervalTimer& operator=(const TQtIntervalTimer&) = delete;

    void SetTick(Tick tick) override { tick_ = std::move(tick); }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    std::chrono::milliseconds Interval() const override { return interval_; }

    QTimer& Timer() { return timer_; }

private:
    void Apply();

    const std::chrono::milliseconds interval_;
    std::atomic<bool> enabled_{false};
    Tick tick_;
    QTimer timer_;
};

}  // namespace korvel::app
