/*
 * Checks how a row's speed is estimated from timed byte counts, and how byte counts and speeds
 * become human-readable text. Each case feeds `TRowSpeeds` samples for one row key, asks for the
 * speed at a later moment, then checks that `Forget` leaves no speed for that row. The size cases
 * fix 1024-based units with one decimal from KB upward, TB being the largest unit.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/RowSpeeds.h"
#include "app/SizeText.h"

namespace korvel::test {

namespace {

using Clock = app::TRowSpeeds::Clock;
using std::chrono::milliseconds;

// The speed of a row from the bytes it had at the times it was seen.
TEST(RowSpeeds, TheSpeedIsTheBytesOfTheLastSecondsOverTheirTime) {
    const Clock::time_point start{};
    struct Sample {
        int atMs;
        std::int64_t received;
    };
    // Worked cases: a stall gives 100000 bytes over 2 s = 50000; at 5000 ms only samples from 2000
    // ms on count, (403000 − 2000) / 3; bytes falling to 0 at 1100 ms restart the count, 30000
    // over 1 s.
    const struct {
        const char* name;
        std::vector<Sample> samples;
        int nowMs;
        std::optional<double> speed;
    } cases[] = {
        {"too soon to say", {{0, 0}, {200, 50000}}, 300, std::nullopt},
        {"steady", {{0, 0}, {500, 50000}, {1000, 100000}}, 1000, 100000.0},
        {"stalled: slows down", {{0, 0}, {1000, 100000}}, 2000, 50000.0},
        {"old samples leave the window",
         {{0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}, {4000, 203000}, {5000, 403000}},
         5000,
         (403000.0 - 2000.0) / 3.0},
        {"a new try from the start",
         {{0, 0}, {1000, 90000}, {1100, 0}, {2100, 30000}},
         2100,
         30000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::TRowSpeeds speeds;
        for (const auto& sample : c.samples) {
            speeds.Sample(7, sample.received, start + milliseconds(sample.atMs));
        }
        const auto speed = speeds.Speed(7, start + milliseconds(c.nowMs));
        ASSERT_EQ(speed.has_value(), c.speed.has_value());
        if (speed) {
            EXPECT_NEAR(*speed, *c.speed, 1e-6);
        }
        speeds.Forget(7);
        EXPECT_FALSE(speeds.Speed(7, start + milliseconds(c.nowMs)));
    }
}

TEST(SizeText, SizesInHumanUnits) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {5000, "4.9 KB"},
        {1048576, "1.0 MB"},
        {3345728, "3.2 MB"},
        {5368709120, "5.0 GB"},
        {std::int64_t{3} << 50, "3072.0 TB"},
    };
    for (const auto& c : cases) {
        // 5000 / 1024 = 4.88 rounds to "4.9 KB"; 3 << 50 bytes stays in TB as 3072.0.
        EXPECT_EQ(app::HumanSize(c.bytes).toStdString(), c.text) << c.bytes;
    }
    // 123456 / 1024 = 120.56, shown as "120.6 KB/s".
    EXPECT_EQ(app::HumanSpeed(123456.0).toStdString(), "120.6 KB/s");
    EXPECT_EQ(app::PositiveSize("5000"), 5000);
    // Zero, negative, empty and non-numeric texts all give no size.
    for (const char* none : {"-1", "0", "", "abc"}) {
        EXPECT_FALSE(app::PositiveSize(none)) << none;
    }
}

}  // namespace

}  // namespace korvel::test
