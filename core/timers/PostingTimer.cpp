/*
 * A helper thread started in the constructor waits on changed_ under mutex_ until the timer is
 * enabled with no tick outstanding, waits one interval, then posts one tick to the dispatcher. The
 * posted tick runs on the main thread, clears tickQueued_ and wakes the helper thread for the next
 * interval. The destructor stops and joins the thread before clearing alive_.
 */
#include "core/timers/PostingTimer.h"

namespace korvel::core {

PostingTimer::PostingTimer(platform::Dispatcher& dispatcher, std::chrono::milliseconds interval)
    : dispatcher_(dispatcher), interval_(interval), thread_([this] { Run(); }) {}

PostingTimer::~PostingTimer() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    changed_.notify_all();
    thread_.join();
    *alive_ = false;
}

void PostingTimer::SetEnabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
    }
    changed_.notify_all();
}

bool PostingTimer::Enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void PostingTimer::Run() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
        changed_.wait(lock, [this] { return quitting_ || (enabled_ && !tickQueued_); });
        if (quitting_) {
            break;
        }
        // A full interval from enabling, or from the end of the last tick.
        if (changed_.wait_for(lock, interval_, [this] { return quitting_ || !enabled_; })) {
            // Disabled or quitting during the interval: the loop returns to the first wait, so
            // enabling again starts a full interval.
            continue;
        }
        tickQueued_ = true;
        dispatcher_.Post([this, alive = alive_] {
            if (!*alive) {
                return;
            }
            if (Enabled() && tick_) {
                tick_();
            }
            {
                std::lock_guard done(mutex_);
                tickQueued_ = false;
            }
            changed_.notify_all();
        });
    }
}

}  // namespace korvel::core
