#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace korvel::platform {

// How a transfer may go on with a host name, as far as the share knows.
enum class LookupTurn {
    Go,       // known, or nobody knows yet: resolve as usual
    Probe,    // this caller resolves first; it must call EndLookup
    Failed,   // the name failed to resolve earlier in this share's life
    Stopped,  // the caller's stop test or deadline ended the wait
};

// What the first resolver of a name learnt.
enum class LookupOutcome {
    Resolved,      // a socket is being connected: the name resolved
    Unresolvable,  // libcurl could not resolve the name
    Unknown,       // ended before finding out (abort, other failure)
};

// What the transfers of one search share, from any thread:
// - libcurl's DNS cache and TLS sessions (a share handle with a mutex per
//   kind of data), kept for the share's whole life rather than a minute;
// - kept-alive connections: each finished request hands its transfer
//   driver (a multi handle with its connection cache) back here by server,
//   and the next request to that server takes it and its open connection.
//   Drivers are never used by two threads at once, which is what libcurl
//   requires of a connection cache;
// - names that failed to resolve. libcurl caches only successes, so an
//   unreachable host would be looked up again by every transfer; here the
//   first transfer to meet a name resolves it while others to the same name
//   wait, and a failure makes every later transfer fail at once.
//
// Lookups are keyed by the proxy in use as well as the name: a name that
// fails directly may still be reached through a proxy.
//
// The share must outlive every request and connection that uses it.
class ConnectionShare {
public:
    ConnectionShare();
    ~ConnectionShare();
    ConnectionShare(const ConnectionShare&) = delete;
    ConnectionShare& operator=(const ConnectionShare&) = delete;

    // The libcurl share handle (CURLSH*) that transfers attach to.
    void* Handle() const { return share_; }

    // Before a transfer that may resolve `key`: Failed for a name known to
    // fail; waits while another transfer resolves it for the first time
    // (until `stopped` holds or `deadline` passes: Stopped); Probe when this
    // caller is the first, Go otherwise.
    LookupTurn BeginLookup(const std::string& key, std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& stopped);
    // The prober's report; also records a failure met by any transfer.
    void EndLookup(const std::string& key, LookupOutcome outcome);
    bool KnownUnresolvable(const std::string& key) const;

    // A transfer driver (CURLM*) that last served `origin`, or null.
    void* TakeDriver(const std::string& origin);
    // Keeps `driver` (with its idle connections) for the next request to
    // `origin`, or frees it when enough are kept already.
    void ReturnDriver(const std::string& origin, void* driver);

    // Diagnostics: when set (before the first transfer), transfers on this
    // share hand libcurl's informational texts to `trace`, one line each,
    // from their own threads, with the transfer that wrote it (an address
    // that a later transfer may have again).
    using TraceFunction = std::function<void(const void* transfer, const std::string& line)>;
    void SetTrace(TraceFunction trace);

    // Sets up a libcurl transfer (CURL*) for this share: its DNS cache and
    // TLS sessions when `useHandle` (a transfer has only one share handle,
    // and a cookie store may need it), the cache kept for the share's life,
    // and the trace.
    void Attach(void* easy, bool useHandle) const;

    // The key of `host` for a transfer that reaches it through `route`
    // (empty for a direct connection, else what names the proxy setting).
    static std::string LookupKey(const std::string& route, const std::string& host);

private:
    std::mutex& MutexFor(int data);

    void* share_ = nullptr;
    std::mutex dnsMutex_, sslMutex_, otherMutex_;

    mutable std::mutex lookupMutex_;
    std::condition_variable lookupChanged_;
    std::set<std::string> resolved_, failed_, probing_;

    std::mutex driverMutex_;
    std::map<std::string, std::vector<void*>> idleDrivers_;
    std::size_t idleCount_ = 0;

    TraceFunction trace_;
};

}  // namespace korvel::platform
