/*
 * Holds the options shared by a session's requests, names their proxy route for keying shared
 * look-ups, and aborts every registered request. Requests add and remove themselves under the
 * mutex, so Abort walks only requests that are still alive.
 */
#include "InternetSession.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "CurlGlobal.h"
#include "HttpRequest.h"

namespace korvel::platform {

InternetSession::InternetSession(SessionOptions options) : options_(std::move(options)) {
    // libcurl's process-wide setup runs before any request on this session can make a handle.
    EnsureCurlInitialized();
}

std::string InternetSession::Route() const {
    switch (options_.proxyMode) {
        case ProxyMode::Direct:
            return "";
        case ProxyMode::UseProxy:
            return "proxy " + options_.proxy;
        // Only this mode falls through to the environment check below.
        case ProxyMode::Preconfigured:
            break;
    }
    // The variables libcurl reads (it ignores HTTP_PROXY); without any the
    // requests go straight, and share what direct connections learnt.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as absent, so https_proxy="" alone still gives
        // "".
        if (value != nullptr && *value != '\0') {
            return "system";
        }
    }
    return "";
}

void InternetSession::Abort() {
    // The flag is set before the lock is taken, so a request checking Aborted() sees it even while
    // the list is being walked.
    aborted_.store(true);
    std::lock_guard lock(mutex_);
    for (HttpRequest* request : requests_) {
        request->Abort();
    }
}

void InternetSession::Register(HttpRequest* request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

void InternetSession::Unregister(HttpRequest* request) {
    std::lock_guard lock(mutex_);
    // Erase-remove drops every copy of the pointer; an unknown pointer leaves the list unchanged.
    requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
}

}  // namespace korvel::platform
