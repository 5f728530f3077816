#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CookiesFile.h"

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

    // Adds the cookies (those of a cookies.txt), as if set by their sites.
    void Add(const std::vector<CookieRecord>& cookies);
    // Keeps the cookies that an answer from `url` set with these Set-Cookie
    // values, for answers read without libcurl (see ParseSetCookie); a
    // value that sets none is passed over.
    void Store(const std::vector<std::string>& setCookies, const std::string& url);
    // Every cookie held now, those set by the sites included.
    std::vector<CookieRecord> Records() const;
    // The Cookie header value for a request to `url` ("" when none goes
    // there), for requests that do not go through libcurl.
    std::string HeaderFor(const std::string& url) const {
        return CookieHeaderFor(Records(), url, std::time(nullptr));
    }

private:
    std::mutex& MutexFor(bool cookies) { return cookies ? cookieMutex_ : otherMutex_; }

    void* share_ = nullptr;
    // A handle on the share, never performed: the way to add and list
    // cookies. Guarded by listMutex_.
    void* easy_ = nullptr;
    mutable std::mutex listMutex_;
    std::mutex cookieMutex_;
    std::mutex otherMutex_;  // libcurl's own share bookkeeping
};

}  // namespace korvel::platform
