#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/CookieJar.h"
#include "platform/CrawlPolicy.h"
#include "platform/HostRateLimiter.h"
#include "platform/InternetSession.h"
#include "platform/PoliteExchange.h"
#include "platform/SetCookie.h"

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kUrl = "http://pictures.example:8080/a/b.jpg";

ExchangeAnswer Answer(int status, std::optional<std::string> retryAfter = std::nullopt) {
    ExchangeAnswer answer;
    answer.answered = true;
    answer.status = status;
    answer.retryAfter = std::move(retryAfter);
    return answer;
}

// No robots.txt is read (not asked for), so the session never connects.
class PoliteExchangeTest : public ::testing::Test {
protected:
    std::shared_ptr<CrawlPolicy> Policy(double rate = 0) {
        CrawlPolicyOptions options;
        options.requestsPerSecond = rate;
        options.retryAfterCap = 5s;
        return std::make_shared<CrawlPolicy>(options);
    }
    InternetSession session_{SessionOptions{}};
};

TEST_F(PoliteExchangeTest, RetryOnceWaitsForThePauseAndTheSecondAnswerStands) {
    const auto policy = Policy();
    PoliteExchange exchange(policy, {});
    std::vector<Clock::time_point> attempts;
    const auto outcome = exchange.Run(kUrl, session_, {}, [&](int attempt) {
        EXPECT_EQ(attempt, static_cast<int>(attempts.size()));
        attempts.push_back(Clock::now());
        return Answer(503, "1");
    });
    EXPECT_EQ(outcome, ExchangeOutcome::Answered);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_GE(attempts[1] - attempts[0], 900ms);
    EXPECT_LT(attempts[1] - attempts[0], 3s);
    // The second 503 was not noted: the host is free again.
    EXPECT_TRUE(policy->Limiter().TryTurn(HostRateLimiter::HostKey(kUrl)));
}

TEST_F(PoliteExchangeTest, HandBackEndsAtThePauseWithTheHostHeldAndTakesNoTurn) {
    const auto policy = Policy(1);
    PoliteExchange exchange(policy,
                            {PoliteExchange::Pace::TakenByCaller, PoliteExchange::Pause::HandBack});
    int attempts = 0;
    EXPECT_EQ(exchange.Run(kUrl, session_, {},
                           [&](int) {
                               ++attempts;
                               return Answer(200);
                           }),
              ExchangeOutcome::Answered);
    // The caller's scheduler takes the turns: the exchange took none.
    const std::string host = HostRateLimiter::HostKey(kUrl);
    EXPECT_TRUE(policy->Limiter().TryTurn(host));
    EXPECT_EQ(exchange.Run(kUrl, session_, {},
                           [&](int) {
                               ++attempts;
                               return Answer(429, "3");
                           }),
              ExchangeOutcome::PauseAsked);
    EXPECT_EQ(attempts, 2);
    EXPECT_GE(policy->Limiter().NextTurn(host), Clock::now() + 2s);
}

TEST_F(PoliteExchangeTest, WaitForTurnKeepsThePaceAndAStopEndsTheWait) {
    const auto policy = Policy(0.5);  // 2 s apart
    PoliteExchange exchange(policy, {});
    int attempts = 0;
    const auto attempt = [&](int) {
        ++attempts;
        return Answer(200);
    };
    EXPECT_EQ(exchange.Run(kUrl, session_, {}, attempt), ExchangeOutcome::Answered);
    const auto start = Clock::now();
    EXPECT_EQ(exchange.Run(
                  kUrl, session_, [] { return true; }, attempt),
              ExchangeOutcome::Stopped);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(attempts, 1);
}

TEST_F(PoliteExchangeTest, WithoutAPolicyTheAttemptIsMadeOnceAndTheOwnCookiesServe) {
    CookieJar own;
    PoliteExchange exchange(nullptr, {}, &own);
    EXPECT_EQ(exchange.Cookies(), &own);
    int attempts = 0;
    EXPECT_EQ(exchange.Run(kUrl, session_, {},
                           [&](int) {
                               ++attempts;
                               ExchangeAnswer answer = Answer(503, "1");
                               answer.setCookies = {"own=1; Path=/"};
                               return answer;
                           }),
              ExchangeOutcome::Answered);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(own.HeaderFor(kUrl), "own=1");
    EXPECT_EQ(exchange.Run(kUrl, session_, {}, [](int) { return ExchangeAnswer(); }),
              ExchangeOutcome::Failed);
    EXPECT_EQ(PoliteExchange(nullptr, {}).Cookies(), nullptr);
}

TEST_F(PoliteExchangeTest, CookiesThatAnAnswerSetsGoToThePolicysStore) {
    const auto policy = Policy();
    CookieJar own;
    PoliteExchange exchange(policy, {}, &own);
    EXPECT_EQ(exchange.Cookies(), &policy->Cookies());
    exchange.Run(kUrl, session_, {}, [](int) {
        ExchangeAnswer answer = Answer(200);
        answer.setCookies = {"sid=abc; Path=/", "pic=2", "bad"};
        answer.cookieUrl = "http://pictures.example:8080/a/b.jpg";
        return answer;
    });
    EXPECT_EQ(policy->Cookies().HeaderFor("http://pictures.example/a/c.jpg"), "pic=2; sid=abc");
    EXPECT_EQ(policy->Cookies().HeaderFor("http://pictures.example/other"), "sid=abc");
    EXPECT_EQ(policy->Cookies().HeaderFor("http://elsewhere.example/a/c.jpg"), "");
    EXPECT_EQ(own.HeaderFor(kUrl), "");
}

TEST(SetCookie, ReadsTheAttributesAndRefusesAForeignDomain) {
    const std::time_t now = 1'700'000'000;
    auto cookie = ParseSetCookie(" id = 7 ; path=/pics; Max-Age=60; Secure; HttpOnly",
                                 "https://WWW.Example.com:8443/pics/a.jpg?x", now);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name, "id");
    EXPECT_EQ(cookie->value, "7");
    EXPECT_EQ(cookie->domain, "www.example.com");
    EXPECT_FALSE(cookie->includeSubdomains);
    EXPECT_EQ(cookie->path, "/pics");
    EXPECT_EQ(cookie->expires, now + 60);
    EXPECT_TRUE(cookie->secure);
    EXPECT_TRUE(cookie->httpOnly);

    cookie = ParseSetCookie("a=b; Domain=.example.com; Expires=Wed, 09 Jun 2021 10:18:14 GMT",
                            "http://img.example.com/x/y/z.png", now);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->domain, "example.com");
    EXPECT_TRUE(cookie->includeSubdomains);
    EXPECT_EQ(cookie->path, "/x/y");
    EXPECT_EQ(cookie->expires, 1623233894);

    cookie = ParseSetCookie("gone=; Max-Age=0", "http://127.0.0.1:81/p.jpg", now);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->domain, "127.0.0.1");
    EXPECT_EQ(cookie->path, "/");
    EXPECT_EQ(cookie->expires, 1);

    EXPECT_FALSE(ParseSetCookie("a=b; Domain=other.com", "http://example.com/", now));
    EXPECT_FALSE(ParseSetCookie("a=b; Domain=0.1", "http://127.0.0.1/", now));
    EXPECT_FALSE(ParseSetCookie("a=b; Domain=com", "http://img.example.com/", now));
    EXPECT_FALSE(ParseSetCookie("novalue", "http://example.com/", now));
    EXPECT_FALSE(ParseSetCookie("=x", "http://example.com/", now));
}

}  // namespace
}  // namespace korvel::platform
