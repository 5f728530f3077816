#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvel::platform {

// The main thread's work queue. Workers hand routines to the main thread
// with Post (fire and forget) or Synchronize (wait until it has run); the
// main thread runs them from ProcessPending, from its own wait loops, or,
// in the desktop program, from Qt's event loop through the wake-up hook.
//
// The thread that constructs the dispatcher is its main thread.
class Dispatcher {
public:
    using Task = std::function<void()>;

    Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // Queues a routine for the main thread; callable from any thread.
    void Post(Task task);

    // Runs a routine on the main thread while the caller waits. On the main
    // thread itself the routine runs at once. Exceptions thrown by the
    // routine are passed back to the caller.
    void Synchronize(const Task& task);

    // Main thread: runs every routine queued so far; returns how many ran.
    std::size_t ProcessPending();

    // Main thread: waits up to `timeout` for work, then runs what is queued.
    // Returns the number of routines run.
    std::size_t WaitAndProcess(std::chrono::milliseconds timeout);

    // Main thread: processes work until `done()` holds or `limit` passes.
    // Returns done(). Waiting for a worker must go through here, since the
    // worker may itself be waiting in Synchronize.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // Called (on the posting thread) after every Post; the desktop program
    // uses it to make its event loop call ProcessPending. Once this returns,
    // the hook it replaces is neither running nor called again, so what the
    // old hook reaches may go.
    void SetWakeup(Task wakeup);

private:
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable wakeCondition_;
    std::deque<Task> queue_;
    std::mutex wakeupMutex_;  // held while the hook is called or replaced
    Task wakeup_;
};

}  // namespace korvel::platform
