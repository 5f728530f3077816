#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/timers/IntervalTimer.h"
#include "platform/Dispatcher.h"

namespace korvel::core {

// An IntervalTimer for programs whose main thread runs the dispatcher: a
// helper thread posts the tick to the main thread every interval while the
// timer is enabled. Ticks never pile up: the next is posted only after the
// previous one has run.
class PostingTimer : public IntervalTimer {
public:
    PostingTimer(platform::Dispatcher& dispatcher, std::chrono::milliseconds interval);
    ~PostingTimer() override;
    PostingTimer(const PostingTimer&) = delete;
    PostingTimer& operator=(const PostingTimer&) = delete;

    void SetTick(Tick tick) override { tick_ = std::move(tick); }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    std::chrono::milliseconds Interval() const override { return interval_; }

private:
    void Run();

    platform::Dispatcher& dispatcher_;
    const std::chrono::milliseconds interval_;
    Tick tick_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool enabled_ = false;
    bool tickQueued_ = false;
    bool quitting_ = false;
    // Cleared when the timer is destroyed, so that a tick already posted
    // does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::thread thread_;
};

}  // namespace korvel::core
