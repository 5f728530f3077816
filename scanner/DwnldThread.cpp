#include "scanner/DwnldThread.h"

#include <chrono>
#include <thread>

namespace korvel::scanner {

void TDwnldThread::Execute() {
    // OnTick is set before Resume and never changed, so reading it here is safe.
    while (!Terminated()) {
        Synchronize([this] {
            if (OnTick) {
                OnTick();
            }
        });
        // A tick that asked for the end is the last one: no pause after it.
        if (Terminated()) {
            break;
        }
        if (Wake) {
            Wake->WaitFor(std::chrono::milliseconds(kTickPauseMs));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickPauseMs));
        }
    }
}

}  // namespace korvel::scanner
