#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CookieJar.h"
#include "platform/CrawlPolicy.h"
#include "platform/InternetSession.h"

namespace korvel::platform {

// What one attempt brought back, as far as the search's rules care.
struct ExchangeAnswer {
    // The head of an answer came (any status); false: the attempt failed,
    // and the caller keeps why.
    bool answered = false;
    int status = 0;
    std::optional<std::string> retryAfter;
    // Set-Cookie values of an answer read outside libcurl, and the address
    // they came from ("" : the exchange's); the exchange keeps them in the
    // cookie store. A libcurl request on Cookies() leaves them empty: its
    // store took them already.
    std::vector<std::string> setCookies;
    std::string cookieUrl;
};

enum class ExchangeOutcome {
    Answered,       // the last attempt brought an answer (whatever its status)
    Failed,         // the attempt brought none
    RobotsRefused,  // robots.txt does not allow the address: no attempt made
    Stopped,        // stopped while waiting for the host's turn
    PauseAsked,     // HandBack: the answer asked for a pause, the host is held
};

// The one place where a request of a search meets the search's policy:
// around ONE attempt (a callable that makes one request on the caller's own
// wire and reports the answer) it applies robots.txt, the host's pace, the
// pause that a 429 or 503 with Retry-After asks for, and the cookie store.
// Without a policy the attempt is simply made. Any thread; one exchange
// object per request (it holds nothing between calls but its rules).
class PoliteExchange {
public:
    // Who takes the host's turn before the attempt.
    enum class Pace {
        WaitForTurn,    // the exchange waits for it (size request, download bar)
        TakenByCaller,  // a scheduler took it before starting (page fetch)
    };
    // What an answer that asks for a pause does.
    enum class Pause {
        RetryOnce,  // wait for the pause in place, then one more attempt,
                    // whose answer stands (size request, download bar)
        HandBack,   // the exchange ends with PauseAsked; the caller's
                    // scheduler asks again after the pause (page fetch)
    };
    struct Rules {
        Pace pace = Pace::WaitForTurn;
        Pause pause = Pause::RetryOnce;
    };

    // `attempt` is 0 for the first, 1 for the one after a pause.
    using Attempt = std::function<ExchangeAnswer(int attempt)>;

    // `ownCookies`: the store of a caller that keeps cookies without a
    // policy (may be null); the policy's store always goes first.
    PoliteExchange(std::shared_ptr<CrawlPolicy> policy, Rules rules,
                   CookieJar* ownCookies = nullptr);

    // The cookie store that the attempt's requests read and fill (null: none).
    CookieJar* Cookies() const;
    const std::shared_ptr<CrawlPolicy>& Policy() const { return policy_; }

    // Asks `url` politely: robots.txt first (read through `robotsSession`
    // the first time for its host), the host's turn, the attempt, its
    // cookies kept, and the pause that its answer asks for. `stopped` ends
    // a wait (robots.txt read, the host's turn).
    ExchangeOutcome Run(const std::string& url, InternetSession& robotsSession,
                        const std::function<bool()>& stopped, const Attempt& attempt);

private:
    const std::shared_ptr<CrawlPolicy> policy_;
    const Rules rules_;
    CookieJar* const ownCookies_;
};

}  // namespace korvel::platform
