/*
 * Keeps three things, each behind its own mutex: one libcurl share handle for DNS and TLS session
 * data, the lookup state of each key, and idle multi handles pooled by origin. A transfer calls
 * BeginLookup before it resolves a key, and a prober reports with EndLookup, which wakes the
 * transfers that are waiting. Finished requests hand their multi handle to ReturnDriver, and later
 * requests take it with TakeDriver. Attach sets up each easy handle.
 */
#include "platform/ConnectionShare.h"

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/CurlGlobal.h"

namespace korvel::platform {

namespace {

// Idle drivers kept: enough for every slot of a search to find its server's
// connection again, few enough that idle sockets stay bounded.
constexpr std::size_t kIdlePerOrigin = 8;
// Both limits apply at once. An origin already keeping 8 drivers, or a share keeping 64 in all,
// makes ReturnDriver free the driver.
constexpr std::size_t kIdleTotal = 64;
// How often a waiting transfer looks at its stop test.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

}  // namespace

ConnectionShare::ConnectionShare() {
    EnsureCurlInitialized();
    share_ = curl_share_init();
    if (share_ == nullptr) {
        throw std::runtime_error("libcurl could not create a connection share");
    }
    // Transfers on several threads use the share at once.
    auto lock = [](CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<ConnectionShare*>(self)->MutexFor(data).lock();
    };
    auto unlock = [](CURL*, curl_lock_data data, void* self) {
        static_cast<ConnectionShare*>(self)->MutexFor(data).unlock();
    };
    // The lambdas capture nothing, so they convert to the plain function pointers libcurl takes.
    // They find this object again through CURLSHOPT_USERDATA.
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, static_cast<curl_lock_function>(lock));
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, static_cast<curl_unlock_function>(unlock));
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ConnectionShare::~ConnectionShare() {
    for (auto& [origin, drivers] : idleDrivers_) {
        for (void* driver : drivers) {
            curl_multi_cleanup(static_cast<CURLM*>(driver));
        }
    }
    curl_share_cleanup(share_);
}

// Each kind of shared data has its own mutex, so a DNS lookup never waits behind a TLS session
// update.
std::mutex& ConnectionShare::MutexFor(int data) {
    switch (data) {
        case CURL_LOCK_DATA_DNS:
            return dnsMutex_;
        case CURL_LOCK_DATA_SSL_SESSION:
            return sslMutex_;
        default:
            return otherMutex_;  // libcurl's own share bookkeeping
    }
}

// Only the host is folded to lower case. For a direct connection, "Example.ORG" gives
// "|example.org". The route is kept exactly as given.
std::string ConnectionShare::LookupKey(const std::string& route, const std::string& host) {
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return route + "|" + name;
}

LookupTurn ConnectionShare::BeginLookup(const std::string& key,
                                        std::chrono::steady_clock::time_point deadline,
                                        const std::function<bool()>& stopped) {
    std::unique_lock lock(lookupMutex_);
    // The checks run in this order, so a recorded failure wins over a success. A key that is
    // neither known nor being probed makes this caller the prober.
    for (;;) {
        if (failed_.count(key) != 0) {
            return LookupTurn::Failed;
        }
        if (resolved_.count(key) != 0) {
            return LookupTurn::Go;
        }
        if (probing_.count(key) == 0) {
            probing_.insert(key);
            return LookupTurn::Probe;
        }
        if ((stopped && stopped()) || std::chrono::steady_clock::now() >= deadline) {
            return LookupTurn::Stopped;
        }
        // Each wait lasts at most 50 ms, so the stop test is asked again even when no EndLookup
        // arrives. The notify from EndLookup ends a wait early.
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + kWaitSlice);
        lookupChanged_.wait_until(lock, until);
    }
}

void ConnectionShare::EndLookup(const std::string& key, LookupOutcome outcome) {
    {
        std::lock_guard lock(lookupMutex_);
        // Dropping the probe mark lets a waiter that wakes after an Unknown outcome take over as
        // prober.
        probing_.erase(key);
        if (outcome == LookupOutcome::Resolved) {
            resolved_.insert(key);
        } else if (outcome == LookupOutcome::Unresolvable) {
            resolved_.erase(key);
            failed_.insert(key);
        }
        // Unknown: the next transfer to come becomes the prober.
    }
    // The notify comes after the lock is released, so woken waiters can take the lock at once.
    lookupChanged_.notify_all();
}

bool ConnectionShare::KnownUnresolvable(const std::string& key) const {
    std::lock_guard lock(lookupMutex_);
    return failed_.count(key) != 0;
}

void* ConnectionShare::TakeDriver(const std::string& origin) {
    std::lock_guard lock(driverMutex_);
    auto found = idleDrivers_.find(origin);
    if (found == idleDrivers_.end() || found->second.empty()) {
        return nullptr;
    }
    // The most recently returned driver is reused first.
    void* driver = found->second.back();
    found->second.pop_back();
    --idleCount_;
    return driver;
}

void ConnectionShare::ReturnDriver(const std::string& origin, void* driver) {
    if (driver == nullptr) {
        return;
    }
    {
        std::lock_guard lock(driverMutex_);
        // For an origin met for the first time, operator[] adds an empty list.
        std::vector<void*>& drivers = idleDrivers_[origin];
        if (drivers.size() < kIdlePerOrigin && idleCount_ < kIdleTotal) {
            drivers.push_back(driver);
            ++idleCount_;
            return;
        }
    }
    // The driver is freed outside the lock, so other threads are not held up while its connections
    // close.
    curl_multi_cleanup(static_cast<CURLM*>(driver));
}

void ConnectionShare::SetTrace(TraceFunction trace) {
    trace_ = std::move(trace);
}

namespace {

int OnDebug(CURL* transfer, curl_infotype type, char* data, std::size_t size, void* trace) {
    // Only libcurl's informational texts are passed on; header and data traces are dropped.
    // Returning 0 lets the transfer go on.
    if (type == CURLINFO_TEXT) {
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        (*static_cast<const ConnectionShare::TraceFunction*>(trace))(transfer, line);
    }
    return 0;
}

}  // namespace

void ConnectionShare::Attach(void* easy, bool useHandle) const {
    if (useHandle) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    }
    // A search is short; the names it met stay valid for it.
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, -1L);
    // trace_ is read at attach time, and libcurl keeps the address of trace_ to pass to OnDebug.
    if (trace_) {
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &OnDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &trace_);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }
}

}  // namespace korvel::platform
