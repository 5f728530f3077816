#pragma once

#include <functional>
#include <memory>

#include "platform/Dispatcher.h"
#include "platform/Thread.h"
#include "scanner/ScanWake.h"

namespace korvel::scanner {

// The scan thread: runs OnTick on the main thread whenever Wake is
// signalled, and at the latest kTickPauseMs after the last tick, until it is
// told to terminate. It touches no scanner data itself; ticks never overlap
// because it waits for each one.
class TDwnldThread : public platform::Thread {
public:
    static constexpr int kTickPauseMs = 50;

    explicit TDwnldThread(platform::Dispatcher& dispatcher) : platform::Thread(dispatcher) {}

    std::function<void()> OnTick;
    // Set before Resume; shared with the scheduler that signals it.
    std::shared_ptr<TScanWake> Wake;

protected:
    void Execute() override;
};

}  // namespace korvel::scanner
