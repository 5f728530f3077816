#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace korvel::platform {

// The pace of requests to each host, shared by every kind of request of a
// search (page fetches, size requests, downloads) on any thread: at most
// `rate` requests per second to one host, at least a host's own interval
// apart (a robots.txt Crawl-delay), and none while the host has asked for a
// pause (Retry-After). Hosts are independent of each other.
//
// Turns are handed out in order: each one taken is one request, and the
// next one of that host comes an interval later.
class HostRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // Requests per second to one host; 0 or less: no limit.
    explicit HostRateLimiter(double requestsPerSecond = 0);
    HostRateLimiter(const HostRateLimiter&) = delete;
    HostRateLimiter& operator=(const HostRateLimiter&) = delete;

    void SetRate(double requestsPerSecond);
    double Rate() const;
    // The smallest interval between two requests to `host` asked by the host
    // itself; the larger of it and the rate's interval holds.
    void SetHostInterval(const std::string& host, std::chrono::milliseconds interval);
    // No request to `host` before `until`; an earlier time than one already
    // set changes nothing.
    void HoldHost(const std::string& host, Clock::time_point until);

    // Takes the host's turn when it has come; false (nothing taken) when the
    // host must still wait. For a scheduler that must not block.
    bool TryTurn(const std::string& host);
    // Waits for the host's turn and takes it. False when `cancelled` came
    // true while waiting (it is asked at least every 100 ms).
    bool WaitTurn(const std::string& host, const std::function<bool()>& cancelled = {});
    // When the host's next turn comes (now or earlier when it is free).
    Clock::time_point NextTurn(const std::string& host) const;

    // The key of a URL's host: host and port in lower case, no user information.
    static std::string HostKey(const std::string& url);

private:
    struct HostPace {
        Clock::time_point next{};  // the earliest time of the next request
        Clock::duration interval{};
        Clock::time_point heldUntil{};
    };

    Clock::duration IntervalOf(const HostPace& pace) const;
    Clock::time_point Due(const HostPace& pace) const;

    mutable std::mutex mutex_;
    Clock::duration rateInterval_{};
    std::map<std::string, HostPace> hosts_;
};

}  // namespace korvel::platform
