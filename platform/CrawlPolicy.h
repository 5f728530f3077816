#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/BandwidthLimiter.h"
#include "platform/CookieJar.h"
#include "platform/HostRateLimiter.h"
#include "platform/RobotsRules.h"

namespace korvel::platform {

class InternetSession;

struct CrawlPolicyOptions {
    double requestsPerSecond = 0;             // per host; 0: no limit
    std::int64_t downloadBytesPerSecond = 0;  // all downloads together; 0: no limit
    std::chrono::seconds retryAfterCap{60};   // longest Retry-After wait kept
    bool obeyRobots = false;
    std::string agent;  // the User-Agent whose robots.txt groups apply
    // What one download may take: at most this many bytes of one picture
    // (0: no limit), and at least `minimumRate` bytes per second over every
    // `minimumRateWindow` spent waiting on the server (0 in either: no
    // minimum). Time held back by the bandwidth limit does not count.
    std::int64_t pictureByteLimit = std::int64_t{1} << 30;
    std::int64_t minimumRate = 1024;
    std::chrono::seconds minimumRateWindow{60};
    // A partial file whose version the server cannot confirm (no ETag nor
    // Last-Modified recorded) is continued anyway; by default it is fetched
    // again whole, since a changed picture would be spliced onto it.
    bool resumeWithoutValidators = false;
    // A saved picture keeps the server's Last-Modified time as its own.
    bool serverTimestamps = true;
};

// How one search treats the servers it talks to, shared by all its
// requests (page fetches, size requests, downloads) on any thread: the
// pace per host, the pauses that servers ask for with Retry-After, the
// robots.txt rules when the user asks for them, the cookies of the search,
// and the download bandwidth.
class CrawlPolicy {
public:
    explicit CrawlPolicy(CrawlPolicyOptions options);
    CrawlPolicy(const CrawlPolicy&) = delete;
    CrawlPolicy& operator=(const CrawlPolicy&) = delete;

    const CrawlPolicyOptions& Options() const { return options_; }
    HostRateLimiter& Limiter() { return limiter_; }
    BandwidthLimiter& Bandwidth() { return bandwidth_; }
    CookieJar& Cookies() { return cookies_; }

    // An answer with `status` came from `url`: a 429 or 503 with a
    // Retry-After holds its host for the wait asked (at most the cap),
    // which is returned; none otherwise.
    std::optional<std::chrono::seconds> NoteAnswer(const std::string& url, int status,
                                                   const std::optional<std::string>& retryAfter);

    // True when the user did not ask for robots.txt to be obeyed, or its
    // rules allow `url`. The first question about a host reads the host's
    // robots.txt through `session` (blocking this thread) and applies its
    // Crawl-delay to the host's pace. "/robots.txt" itself is always allowed.
    bool RobotsAllow(const std::string& url, InternetSession& session,
                     const std::function<bool()>& cancelled = {});

private:
    RobotsRules FetchRobots(const std::string& url, InternetSession& session,
                            const std::function<bool()>& cancelled);

    const CrawlPolicyOptions options_;
    HostRateLimiter limiter_;
    BandwidthLimiter bandwidth_;
    CookieJar cookies_;
    std::mutex robotsMutex_;                     // one robots.txt read at a time
    std::map<std::string, RobotsRules> robots_;  // by host key
};

}  // namespace korvel::platform
