/*
 * Holds cookies in a libcurl share handle that requests attach to. It reaches them through one
 * easy handle that is never performed: lines go in through CURLOPT_COOKIELIST and come back out
 * through CURLINFO_COOKIELIST, with listMutex_ holding that handle to one thread at a time.
 */
#include "CookieJar.h"

#include <curl/curl.h>

#include <stdexcept>

#include "CurlGlobal.h"
#include "SetCookie.h"

namespace korvel::platform {

CookieJar::CookieJar() {
    EnsureCurlInitialized();
    share_ = curl_share_init();
    if (share_ == nullptr) {
        throw std::runtime_error("libcurl could not create a cookie store");
    }
    // Requests on several threads may touch the store at once.
    auto lock = [](CURL*, curl_lock_data data, curl_lock_access, void* self) {
        // Cookie data takes cookieMutex_, and every other kind of data takes otherMutex_.
        static_cast<CookieJar*>(self)->MutexFor(data == CURL_LOCK_DATA_COOKIE).lock();
    };
    auto unlock = [](CURL*, curl_lock_data data, void* self) {
        static_cast<CookieJar*>(self)->MutexFor(data == CURL_LOCK_DATA_COOKIE).unlock();
    };
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, static_cast<curl_lock_function>(lock));
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, static_cast<curl_unlock_function>(unlock));
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    easy_ = curl_easy_init();
    if (easy_ == nullptr) {
        // The destructor does not run when the constructor throws, so the share is freed here.
        curl_share_cleanup(share_);
        throw std::runtime_error("libcurl could not create a cookie store");
    }
    curl_easy_setopt(easy_, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");  // cookie engine on
}

CookieJar::~CookieJar() {
    curl_easy_cleanup(easy_);
    curl_share_cleanup(share_);
}

void CookieJar::Add(const std::vector<CookieRecord>& cookies) {
    std::lock_guard lock(listMutex_);
    // There is one setopt per cookie, all under a single hold of listMutex_.
    for (const CookieRecord& cookie : cookies) {
        // libcurl reads the cookies.txt line form itself.
        curl_easy_setopt(easy_, CURLOPT_COOKIELIST, CookieLine(cookie).c_str());
    }
}

void CookieJar::Store(const std::vector<std::string>& setCookies, const std::string& url) {
    std::vector<CookieRecord> cookies;
    // One clock reading serves every value, so all of them are judged against the same time.
    const std::time_t now = std::time(nullptr);
    for (const std::string& value : setCookies) {
        if (auto cookie = ParseSetCookie(value, url, now)) {
            cookies.push_back(std::move(*cookie));
        }
    }
    Add(cookies);
}

std::vector<CookieRecord> CookieJar::Records() const {
    std::lock_guard lock(listMutex_);
    curl_slist* list = nullptr;
    std::vector<CookieRecord> records;
    // A failed query gives an empty list rather than an error.
    if (curl_easy_getinfo(easy_, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return records;
    }
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        CookieRecord cookie;
        bool blank = false;
        std::string why;
        // Lines that ParseCookieLine refuses, blank or otherwise, are left out.
        if (ParseCookieLine(item->data, cookie, blank, why)) {
            records.push_back(std::move(cookie));
        }
    }
    // The list libcurl hands back belongs to the caller and is freed once read.
    curl_slist_free_all(list);
    return records;
}

}  // namespace korvel::platform
