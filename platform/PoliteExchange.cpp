/*
 * Makes one polite request: the robots check, the host's turn, the attempt, keeping its cookies,
 * and acting on an answer that asks for a pause. With RetryOnce the loop makes at most two
 * attempts, since the answer of attempt 1 always ends it.
 */
#include "platform/PoliteExchange.h"

#include "platform/HostRateLimiter.h"

namespace korvel::platform {

PoliteExchange::PoliteExchange(std::shared_ptr<CrawlPolicy> policy, Rules rules,
                               CookieJar* ownCookies)
    : policy_(std::move(policy)), rules_(rules), ownCookies_(ownCookies) {}

CookieJar* PoliteExchange::Cookies() const {
    // The policy's store wins whenever a policy is set; ownCookies_ serves only without one.
    return policy_ ? &policy_->Cookies() : ownCookies_;
}

ExchangeOutcome PoliteExchange::Run(const std::string& url, InternetSession& robotsSession,
                                    const std::function<bool()>& stopped, const Attempt& attempt) {
    if (policy_ && !policy_->RobotsAllow(url, robotsSession, stopped)) {
        return ExchangeOutcome::RobotsRefused;
    }
    // Computed once, so the host's turn before a retry is taken under the same key.
    const std::string host = HostRateLimiter::HostKey(url);
    for (int number = 0;; ++number) {
        if (policy_ && rules_.pace == Pace::WaitForTurn &&
            !policy_->Limiter().WaitTurn(host, stopped)) {
            return ExchangeOutcome::Stopped;
        }
        const ExchangeAnswer answer = attempt(number);
        if (!answer.answered) {
            return ExchangeOutcome::Failed;
        }
        // An answer read outside libcurl may name where its cookies came from; an empty cookieUrl
        // means the requested url.
        if (CookieJar* cookies = Cookies(); cookies != nullptr && !answer.setCookies.empty()) {
            cookies->Store(answer.setCookies, answer.cookieUrl.empty() ? url : answer.cookieUrl);
        }
        // The answer after a pause stands, whatever it asks.
        if (!policy_ || number > 0 || !policy_->NoteAnswer(url, answer.status, answer.retryAfter)) {
            return ExchangeOutcome::Answered;
        }
        // With RetryOnce the loop goes round: number becomes 1 and, under WaitForTurn, the host's
        // turn is waited for again before the second attempt.
        if (rules_.pause == Pause::HandBack) {
            return ExchangeOutcome::PauseAsked;
        }
    }
}

}  // namespace korvel::platform
