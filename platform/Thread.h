#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "Dispatcher.h"

namespace korvel::platform {

// A worker thread in the manner the engine expects: created suspended,
// started by Resume, asked to stop through its terminated flag, and
// finished on the main thread, where its termination handler runs and,
// with FreeOnTerminate, the object deletes itself.
class Thread {
public:
    using TerminateHandler = std::function<void(Thread&)>;

    explicit Thread(Dispatcher& dispatcher);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // A thread still running is waited for (its termination handler is not
    // run then). Free-on-terminate threads are deleted by themselves only.
    virtual ~Thread();

    // Starts Execute on its own thread; a second call does nothing.
    void Resume();
    // Sets the terminated flag; Execute is expected to look at it.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }

    void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
    bool FreeOnTerminate() const { return freeOnTerminate_; }
    // Runs on the main thread after Execute has returned.
    void SetOnTerminate(TerminateHandler handler) { onTerminate_ = std::move(handler); }

    bool Started() const { return started_; }
    // True once the termination step has run on the main thread.
    bool Finished() const { return finished_.load(); }

    // Main thread, not for free-on-terminate threads: processes the main
    // thread's work until the thread has finished or `limit` passes.
    bool WaitFor(std::chrono::milliseconds limit = std::chrono::hours(24));

protected:
    virtual void Execute() = 0;
    // Runs `task` on the main thread while this thread waits.
    void Synchronize(const Dispatcher::Task& task) { dispatcher_.Synchronize(task); }
    Dispatcher& GetDispatcher() { return dispatcher_; }

private:
    void Run();
    void FinishOnMainThread();

    Dispatcher& dispatcher_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    bool started_ = false;
    bool freeOnTerminate_ = false;
    TerminateHandler onTerminate_;
    // Shared with the termination step posted to the main thread, so that a
    // thread deleted before that step ran is not touched by it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel::platform
