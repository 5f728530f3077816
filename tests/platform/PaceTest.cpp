#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/BandwidthLimiter.h"
#include "platform/HostRateLimiter.h"

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(HostRateLimiter, TurnsOfOneHostComeAnIntervalApartOtherHostsAreFree) {
    HostRateLimiter limiter(10);  // 100 ms apart
    EXPECT_TRUE(limiter.TryTurn("a:80"));
    EXPECT_FALSE(limiter.TryTurn("a:80"));
    EXPECT_TRUE(limiter.TryTurn("b:80"));
    const auto start = Clock::now();
    ASSERT_TRUE(limiter.WaitTurn("a:80"));
    ASSERT_TRUE(limiter.WaitTurn("a:80"));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 180ms);
    EXPECT_LT(waited, 2s);
}

TEST(HostRateLimiter, ThreadsSharingAHostGetOneTurnEachInterval) {
    HostRateLimiter limiter(20);  // 50 ms apart
    std::vector<std::thread> threads;
    std::vector<Clock::time_point> turns(8);
    for (std::size_t i = 0; i < turns.size(); ++i) {
        threads.emplace_back([&, i] {
            limiter.WaitTurn("h");
            turns[i] = Clock::now();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::sort(turns.begin(), turns.end());
    for (std::size_t i = 1; i < turns.size(); ++i) {
        EXPECT_GE(turns[i] - turns[i - 1], 45ms) << i;  // the clock's grain aside
    }
}

TEST(HostRateLimiter, AHoldAndAHostIntervalDelayOnlyThatHostAndAWaitCanBeCancelled) {
    HostRateLimiter limiter;  // no rate
    EXPECT_TRUE(limiter.TryTurn("h"));
    EXPECT_TRUE(limiter.TryTurn("h"));
    limiter.HoldHost("h", Clock::now() + 300ms);
    limiter.HoldHost("h", Clock::now() + 10ms);  // an earlier end changes nothing
    EXPECT_FALSE(limiter.TryTurn("h"));
    EXPECT_TRUE(limiter.TryTurn("other"));
    const auto start = Clock::now();
    ASSERT_TRUE(limiter.WaitTurn("h"));
    EXPECT_GE(Clock::now() - start, 250ms);

    limiter.SetHostInterval("slow", 10s);
    EXPECT_TRUE(limiter.TryTurn("slow"));
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(150ms);
        cancel = true;
    });
    const auto before = Clock::now();
    EXPECT_FALSE(limiter.WaitTurn("slow", [&] { return cancel.load(); }));
    EXPECT_LT(Clock::now() - before, 2s);
    stopper.join();
    EXPECT_EQ(HostRateLimiter::HostKey("http://user:pw@Example.COM:8080/a"), "example.com:8080");
}

TEST(BandwidthLimiter, BlocksTakeNoLessThanTheirShareOfTime) {
    BandwidthLimiter limiter(100000);  // 100 kB/s
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(limiter.Take(4000));
    }
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 380ms);  // 40,000 bytes
    EXPECT_LT(took, 3s);
    BandwidthLimiter none(0);
    const auto free = Clock::now();
    EXPECT_TRUE(none.Take(1 << 30));
    EXPECT_LT(Clock::now() - free, 50ms);
    BandwidthLimiter slow(10);
    EXPECT_FALSE(slow.Take(1000, [] { return true; }));
}

}  // namespace
}  // namespace korvel::platform
