#pragma once

#include <QObject>

#include "core/engine/MainThread.h"

namespace korvel::app {

// Lets Qt's event loop run the dispatcher's main-thread work: every Post
// from a worker queues a call of ProcessPending on the main thread. Work
// queued after the bridge is gone is left to whoever runs the dispatcher.
class TDispatcherBridge {
public:
    // Main thread; installs the dispatcher's wake-up hook.
    explicit TDispatcherBridge(core::Dispatcher& dispatcher);
    // Removes the hook, after a worker's call of it that is still running
    // (a worker may post at any time: the calls end before the context goes).
    ~TDispatcherBridge();
    TDispatcherBridge(const TDispatcherBridge&) = delete;
    TDispatcherBridge& operator=(const TDispatcherBridge&) = delete;

private:
    core::Dispatcher& dispatcher_;
    // Lives on the main thread; calls queued to it are dropped with it.
    QObject context_;
};

}  // namespace korvel::app
