#include "platform/RetryAfter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvel::platform {
namespace {

using std::chrono::seconds;

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::time_t kNow = 784111777;

TEST(RetryAfter, ReadsSecondsAndTheThreeDateForms) {
    struct Case {
        std::string value;
        std::optional<seconds> wait;
    };
    const Case cases[] = {
        {"120", seconds(120)},
        {" 5 ", seconds(5)},
        {"0", seconds(0)},
        {"99999999999999999999999", seconds(24 * 60 * 60)},  // no overflow: a day at most
        {"Sun, 06 Nov 1994 08:50:07 GMT", seconds(30)},      // IMF-fixdate
        {"Sunday, 06-Nov-94 08:51:37 GMT", seconds(120)},    // RFC 850
        {"Sun Nov  6 08:49:47 1994", seconds(10)},           // asctime
        {"Sun, 06 Nov 1994 08:00:00 GMT", seconds(0)},       // in the past: no wait
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseRetryAfter(c.value, kNow), c.wait) << c.value;
    }
}

TEST(RetryAfter, CapHoldsAndOnly429And503AskToWait) {
    EXPECT_EQ(CapRetryAfter(seconds(3600), seconds(60)), seconds(60));
    EXPECT_EQ(CapRetryAfter(seconds(5), seconds(60)), seconds(5));
    EXPECT_EQ(CapRetryAfter(seconds(5), seconds(-1)), seconds(0));
    EXPECT_TRUE(AsksToWait(429));
    EXPECT_TRUE(AsksToWait(503));
    EXPECT_FALSE(AsksToWait(500));
    EXPECT_FALSE(AsksToWait(200));
}

}  // namespace
}  // namespace korvel::platform
