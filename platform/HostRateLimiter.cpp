/*
 * Paces requests per host under one mutex. Each host's record holds the earliest next request, its
 * own interval and a hold time. A turn is due at the later of the next time and the hold. Taking a
 * turn sets the next time to now plus the larger of the rate interval and the host interval.
 * TryTurn only checks and takes; WaitTurn sleeps with the lock released. A host's record is
 * created on its first use.
 */
#include "platform/HostRateLimiter.h"

#include <algorithm>
#include <thread>

#include "platform/AsciiText.h"
#include "platform/UrlParts.h"

namespace korvel::platform {

namespace {

// Caps each sleep in WaitTurn, so that `cancelled` is asked again at least this often.
constexpr auto kCancelCheck = std::chrono::milliseconds(100);

}  // namespace

HostRateLimiter::HostRateLimiter(double requestsPerSecond) {
    SetRate(requestsPerSecond);
}

void HostRateLimiter::SetRate(double requestsPerSecond) {
    std::lock_guard lock(mutex_);
    // Example: 4 requests per second gives a 250 ms interval; a rate of 0 or less gives zero,
    // leaving only host intervals and holds.
    rateInterval_ = requestsPerSecond > 0
                        ? std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(1.0 / requestsPerSecond))
                        : Clock::duration::zero();
}

double HostRateLimiter::Rate() const {
    std::lock_guard lock(mutex_);
    return rateInterval_ > Clock::duration::zero()
               ? 1.0 / std::chrono::duration<double>(rateInterval_).count()
               : 0.0;
}

void HostRateLimiter::SetHostInterval(const std::string& host, std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    // A negative interval counts as zero.
    hosts_[host].interval = std::max<Clock::duration>(interval, Clock::duration::zero());
}

void HostRateLimiter::HoldHost(const std::string& host, Clock::time_point until) {
    std::lock_guard lock(mutex_);
    HostPace& pace = hosts_[host];
    pace.heldUntil = std::max(pace.heldUntil, until);
}

HostRateLimiter::Clock::duration HostRateLimiter::IntervalOf(const HostPace& pace) const {
    return std::max(rateInterval_, pace.interval);
}

HostRateLimiter::Clock::time_point HostRateLimiter::Due(const HostPace& pace) const {
    return std::max(pace.next, pace.heldUntil);
}

bool HostRateLimiter::TryTurn(const std::string& host) {
    std::lock_guard lock(mutex_);
    HostPace& pace = hosts_[host];
    const auto now = Clock::now();
    if (Due(pace) > now) {
        return false;
    }
    // Measured from now, not from the previous due time, so an idle host saves up no extra turns:
    // with a 250 ms interval and a turn at 1000 ms, the next is due at 1250 ms.
    pace.next = now + IntervalOf(pace);
    return true;
}

bool HostRateLimiter::WaitTurn(const std::string& host, const std::function<bool()>& cancelled) {
    for (;;) {
        Clock::time_point due;
        {
            std::lock_guard lock(mutex_);
            HostPace& pace = hosts_[host];
            const auto now = Clock::now();
            due = Due(pace);
            if (due <= now) {
                pace.next = now + IntervalOf(pace);
                return true;
            }
        }
        // The turn is not reserved while waiting: a hold that comes in the
        // meantime (another request's Retry-After) still applies.
        if (cancelled && cancelled()) {
            return false;
        }
        // Sleeps to the due time or for 100 ms, whichever is sooner, then checks again, since a
        // hold may have moved the due time later.
        std::this_thread::sleep_until(std::min(due, Clock::now() + kCancelCheck));
    }
}

HostRateLimiter::Clock::time_point HostRateLimiter::NextTurn(const std::string& host) const {
    std::lock_guard lock(mutex_);
    const auto found = hosts_.find(host);
    // An unknown host gets the clock's epoch, always in the past, and no record is created.
    return found == hosts_.end() ? Clock::time_point{} : Due(found->second);
}

std::string HostRateLimiter::HostKey(const std::string& url) {
    return UrlAuthority(url);
}

}  // namespace korvel::platform
