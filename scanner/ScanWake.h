#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvel::scanner {

// What wakes the scan thread before its longest pause: a fetch that ended,
// a URL queued, a stop asked, or a pass that changed the counters. Signals
// given while nobody waits are kept, so none is lost between two waits.
class TScanWake {
public:
    // Any thread.
    void Signal() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signalled_ = true;
        }
        condition_.notify_all();
    }

    // Waits until signalled or `limit` passes; true when signalled. Clears
    // the signal either way.
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool woken = condition_.wait_for(lock, limit, [this] { return signalled_; });
        signalled_ = false;
        return woken;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_ = false;
};

}  // namespace korvel::scanner
