#pragma once

#include <functional>

#include "platform/Dispatcher.h"
#include "platform/Thread.h"

namespace korvel::scanner {

// The scan thread: paces the scan by running OnTick on the main thread
// every 50 milliseconds until it is told to terminate. It touches no
// scanner data itself; ticks never overlap because it waits for each one.
class TDwnldThread : public platform::Thread {
public:
    static constexpr int kTickPauseMs = 50;

    explicit TDwnldThread(platform::Dispatcher& dispatcher) : platform::Thread(dispatcher) {}

    std::function<void()> OnTick;

protected:
    void Execute() override;
};

}  // namespace korvel::scanner
