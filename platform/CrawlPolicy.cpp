/*
 * Holds hosts back when servers answer with Retry-After, and checks URLs against each host's
 * robots.txt, fetching and caching it on the first question about that host. RobotsAllow
 * serialises every robots.txt read under one mutex and stores whatever FetchRobots returns,
 * including the deny-all rules it gives on failure, so each host is fetched at most once for the
 * life of the policy. FetchRobots goes through the same host limiter, cookie jar and NoteAnswer as
 * other requests, so a robots.txt fetch waits its turn and can itself put the host on hold.
 */
#include "platform/CrawlPolicy.h"

#include <ctime>

#include "platform/AsciiText.h"
#include "platform/HttpRequest.h"
#include "platform/InternetSession.h"
#include "platform/RetryAfter.h"
#include "platform/UrlParts.h"

namespace korvel::platform {

namespace {

// Beyond this a robots.txt is read no further (the rest is ignored).
constexpr std::size_t kRobotsLimit = 512 * 1024;
// The fetch of one robots.txt gives up 30 seconds after it starts, whatever the session's own
// timeouts.
constexpr auto kRobotsTimeout = std::chrono::seconds(30);

// "scheme://host[:port]/robots.txt" of a URL.
std::string RobotsUrlOf(const std::string& url) {
    const UrlParts parts = SplitUrl(url);
    return (parts.scheme.empty() ? "http" : parts.scheme) + "://" + parts.authority + "/robots.txt";
}

}  // namespace

CrawlPolicy::CrawlPolicy(CrawlPolicyOptions options)
    : options_(std::move(options)),
      limiter_(options_.requestsPerSecond),
      bandwidth_(options_.downloadBytesPerSecond) {}

std::optional<std::chrono::seconds> CrawlPolicy::NoteAnswer(
    const std::string& url, int status, const std::optional<std::string>& retryAfter) {
    // Without a Retry-After value, or for a status AsksToWait does not accept, nothing is held and
    // nothing is returned.
    if (!AsksToWait(status) || !retryAfter) {
        return std::nullopt;
    }
    // The current wall-clock time goes along because a Retry-After may name a date rather than a
    // count of seconds.
    const auto asked = ParseRetryAfter(*retryAfter, std::time(nullptr));
    if (!asked) {
        return std::nullopt;
    }
    const auto wait = CapRetryAfter(*asked, options_.retryAfterCap);
    // The hold runs on the limiter's clock from now, so it is measured from when the answer was
    // handled.
    limiter_.HoldHost(HostRateLimiter::HostKey(url), HostRateLimiter::Clock::now() + wait);
    return wait;
}

bool CrawlPolicy::RobotsAllow(const std::string& url, InternetSession& session,
                              const std::function<bool()>& cancelled) {
    if (!options_.obeyRobots) {
        return true;
    }
    const std::string path = RobotsPathOf(url);
    // The rules file itself is never checked against rules, so its own fetch does not first need
    // the rules it is fetching.
    if (path == "/robots.txt") {
        return true;
    }
    const std::string host = HostRateLimiter::HostKey(url);
    // The lock is held through the whole fetch, so threads asking about any host wait while one
    // robots.txt is read, and no host is fetched twice.
    std::lock_guard lock(robotsMutex_);
    auto found = robots_.find(host);
    if (found == robots_.end()) {
        // Failed fetches are stored too, so a host that gave a server error or was cancelled stays
        // disallowed from then on.
        RobotsRules rules = FetchRobots(url, session, cancelled);
        if (const auto delay = rules.CrawlDelay()) {
            limiter_.SetHostInterval(host, *delay);
        }
        found = robots_.emplace(host, std::move(rules)).first;
    }
    return found->second.Allowed(path);
}

// 2xx: the rules read; 4xx: no rules (everything allowed); a server error
// or no answer: nothing allowed, as the host cannot say what it allows.
RobotsRules CrawlPolicy::FetchRobots(const std::string& url, InternetSession& session,
                                     const std::function<bool()>& cancelled) {
    const std::string robotsUrl = RobotsUrlOf(url);
    // A cancelled wait counts as no answer, and the deny-all result is cached by the caller like
    // any other.
    if (!limiter_.WaitTurn(HostRateLimiter::HostKey(url), cancelled)) {
        return RobotsRules::DisallowAll();
    }
    RequestOptions request;
    request.cookies = &cookies_;
    request.deadline = std::chrono::steady_clock::now() + kRobotsTimeout;
    HttpRequest fetch(session, robotsUrl, request);
    if (!fetch.Send()) {
        return RobotsRules::DisallowAll();
    }
    const int status = fetch.StatusCode();
    // A 429 or 503 on the robots.txt itself also holds the host for the later requests.
    NoteAnswer(robotsUrl, status, fetch.Header("Retry-After"));
    if (status >= 400 && status <= 499) {
        return RobotsRules();
    }
    if (status < 200 || status > 299) {
        return RobotsRules::DisallowAll();
    }
    std::string text;
    char block[4096];
    std::size_t count = 0;
    // Reading stops at the limit, at a failed read or when a read returns no bytes; the text can
    // pass kRobotsLimit by less than one block.
    while (text.size() < kRobotsLimit && fetch.Read(block, sizeof block, count) && count > 0) {
        text.append(block, count);
    }
    return RobotsRules::Parse(text, options_.agent);
}

}  // namespace korvel::platform
