#pragma once

#include <chrono>
#include <functional>

namespace korvel::core {

// A periodic call on the main thread, like a window timer: once enabled it
// calls its tick every interval until disabled. The desktop program drives
// one with a QTimer, the command line with the dispatcher (PostingTimer).
class IntervalTimer {
public:
    using Tick = std::function<void()>;

    virtual ~IntervalTimer() = default;

    // Main thread. The tick is set before the timer is first enabled.
    virtual void SetTick(Tick tick) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual std::chrono::milliseconds Interval() const = 0;
};

}  // namespace korvel::core
