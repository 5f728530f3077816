/*
 * Checks that PostingTimer ticks only on the main thread, never before SetEnabled(true), and no
 * more after SetEnabled(false).
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/timers/PostingTimer.h"

using namespace std::chrono_literals;
using korvel::core::PostingTimer;
using korvel::platform::Dispatcher;

TEST(PostingTimerTest, TicksOnTheMainThreadOnlyWhileEnabled) {
    Dispatcher dispatcher;
    PostingTimer timer(dispatcher, 20ms);
    int ticks = 0;
    bool offMain = false;
    timer.SetTick([&] {
        ++ticks;
        offMain = offMain || !dispatcher.IsMainThread();
    });
    // 100ms while disabled must give no tick, though 20ms ticks would give five.
    dispatcher.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    EXPECT_TRUE(dispatcher.RunUntil([&] { return ticks >= 3; }, 5s));
    EXPECT_FALSE(offMain);
    timer.SetEnabled(false);
    // Runs ticks already posted, so the count taken next is final.
    dispatcher.ProcessPending();
    const int stopped = ticks;
    dispatcher.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(ticks, stopped);
}
