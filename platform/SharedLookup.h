#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/ConnectionShare.h"

namespace korvel::platform {

// One transfer's part in its share's name lookups (see ConnectionShare):
// asks for its turn before the transfer, tells the share when the name
// resolved (libcurl opens a socket only after it did) or failed, and ends
// an unfinished first lookup when it goes away. One thread.
class SharedLookup {
public:
    // `share` may be null: every call then does nothing and Begin says Go.
    // `route` names the proxy setting (empty for direct connections).
    SharedLookup(ConnectionShare* share, std::string route);
    ~SharedLookup();
    SharedLookup(const SharedLookup&) = delete;
    SharedLookup& operator=(const SharedLookup&) = delete;

    LookupTurn Begin(const std::string& host, std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stopped);
    // Makes the transfer (CURL*) report its first socket.
    void Install(void* easy);
    // After the transfer: `code` is its CURLcode; `effectiveUrl` the address
    // it ended at (a redirect may have led to another name).
    void Finish(int code, const std::string& effectiveUrl);

private:
    static int OnSocket(void* self, int socket, int purpose);
    void End(LookupOutcome outcome);

    ConnectionShare* share_;
    std::string route_;
    std::string key_;
    bool probing_ = false;
};

// The host name of `url`, or empty when it has none.
std::string HostOf(const std::string& url);

}  // namespace korvel::platform
