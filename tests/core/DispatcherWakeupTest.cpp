#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Dispatcher.h"

using namespace std::chrono_literals;
using korvel::platform::Dispatcher;

namespace {

// The window's bridge removes its wake-up hook and then lets go of the
// object that the hook reaches; a worker that posts at that moment must not
// still be inside the old hook.
TEST(DispatcherWakeup, ReplacingTheHookWaitsForACallOfItThatIsRunning) {
    Dispatcher dispatcher;
    std::atomic<int> inside{0};
    std::atomic<bool> entered{false};
    dispatcher.SetWakeup([&] {
        ++inside;
        entered.store(true);
        std::this_thread::sleep_for(100ms);
        --inside;
    });
    std::thread worker([&] { dispatcher.Post([] {}); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!entered.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(entered.load());

    dispatcher.SetWakeup({});

    EXPECT_EQ(inside.load(), 0);
    worker.join();
    EXPECT_EQ(dispatcher.ProcessPending(), 1u);
}

}  // namespace
