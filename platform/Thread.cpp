/*
 * Runs Execute on a thread started by Resume, then passes the end of its life back to the main
 * thread: Run catches any exception and posts FinishOnMainThread through the dispatcher. That step
 * joins the thread, marks it finished, calls the handler and may delete the object. The shared
 * alive_ flag makes a posted step that arrives after the destructor do nothing.
 */
#include "Thread.h"

#include <cstdio>
#include <exception>

namespace korvel::platform {

Thread::Thread(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

Thread::~Thread() {
    if (thread_.joinable()) {
        // Lets Execute see the stop request before the join waits for it.
        terminated_.store(true);
        thread_.join();
    }
    *alive_ = false;
}

void Thread::Resume() {
    if (started_) {
        return;
    }
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void Thread::Run() {
    try {
        Execute();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvel: a worker thread failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "korvel: a worker thread failed\n");
    }
    // The last touch of this object from the worker: everything else
    // happens on the main thread, which joins the worker first.
    dispatcher_.Post([this, alive = alive_] {
        if (*alive) {
            FinishOnMainThread();
        }
    });
}

void Thread::FinishOnMainThread() {
    if (thread_.joinable()) {
        thread_.join();
    }
    finished_.store(true);
    if (onTerminate_) {
        onTerminate_(*this);
    }
    if (freeOnTerminate_) {
        // Deletion comes last, because nothing after it may touch members.
        delete this;
    }
}

bool Thread::WaitFor(std::chrono::milliseconds limit) {
    if (!started_) {
        return true;
    }
    return dispatcher_.RunUntil([this] { return finished_.load(); }, limit);
}

}  // namespace korvel::platform
