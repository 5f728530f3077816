#include "CookieJar.h"

#include <curl/curl.h>

#include <stdexcept>

#include "CurlGlobal.h"

namespace korvel::platform {

CookieJar::CookieJar() {
    EnsureCurlInitialized();
    share_ = curl_share_init();
    if (share_ == nullptr) {
        throw std::runtime_error("libcurl could not create a cookie store");
    }
    // Requests on several threads may touch the store at once.
    auto lock = [](CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieJar*>(self)->MutexFor(data == CURL_LOCK_DATA_COOKIE).lock();
    };
    auto unlock = [](CURL*, curl_lock_data data, void* self) {
        static_cast<CookieJar*>(self)->MutexFor(data == CURL_LOCK_DATA_COOKIE).unlock();
    };
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, static_cast<curl_lock_function>(lock));
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, static_cast<curl_unlock_function>(unlock));
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
}

CookieJar::~CookieJar() {
    curl_share_cleanup(share_);
}

}  // namespace korvel::platform
