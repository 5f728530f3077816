#pragma once

#include <mutex>

namespace korvel::platform {

// A cookie store shared by the requests that name it: cookies set by one
// response are sent with the later requests to that site. Requests may run
// on different threads at once. Lives in memory only.
class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // The libcurl share handle (CURLSH*) that requests attach to.
    void* Handle() const { return share_; }

private:
    std::mutex& MutexFor(bool cookies) { return cookies ? cookieMutex_ : otherMutex_; }

    void* share_ = nullptr;
    std::mutex cookieMutex_;
    std::mutex otherMutex_;  // libcurl's own share bookkeeping
};

}  // namespace korvel::platform
