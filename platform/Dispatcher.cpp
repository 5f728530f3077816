#include "Dispatcher.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace korvel::platform {

Dispatcher::Dispatcher() : mainThread_(std::this_thread::get_id()) {}

void Dispatcher::Post(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wakeCondition_.notify_all();
    // Called under its own lock: once SetWakeup has returned, no call of the
    // hook it replaced is still running (the hook may reach an object that
    // goes right after). The hook must not post.
    std::lock_guard lock(wakeupMutex_);
    if (wakeup_) {
        wakeup_();
    }
}

void Dispatcher::Synchronize(const Task& task) {
    if (IsMainThread()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    std::exception_ptr failure;
    Post([&] {
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notify under the lock: once the waiter sees `done` it returns and
        // the condition variable, which lives on its stack, is gone.
        std::lock_guard lock(doneMutex);
        done = true;
        doneCondition.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneCondition.wait(lock, [&] { return done; });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::size_t Dispatcher::ProcessPending() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    std::size_t count = 0;
    while (!batch.empty()) {
        Task task = std::move(batch.front());
        batch.pop_front();
        task();
        ++count;
    }
    return count;
}

std::size_t Dispatcher::WaitAndProcess(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        wakeCondition_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
    }
    return ProcessPending();
}

bool Dispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ProcessPending();
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return done();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        WaitAndProcess(std::min(left, std::chrono::milliseconds(10)));
    }
    return true;
}

void Dispatcher::SetWakeup(Task wakeup) {
    std::lock_guard lock(wakeupMutex_);
    wakeup_ = std::move(wakeup);
}

}  // namespace korvel::platform
