/*
 * Ties one libcurl transfer into its share's lookup coordination. Begin asks ConnectionShare for a
 * turn under a key built from the route and host, and remembers when that turn is the probe. The
 * first of three paths to run reports the outcome through End: the socket callback set up by
 * Install reports Resolved, Finish reports Unresolvable or Unknown, and the destructor reports
 * Unknown. End clears probing_, so at most one outcome reaches the share per probe. HostOf uses
 * libcurl's URL parser to read a URL's host.
 */
#include "platform/SharedLookup.h"

#include <curl/curl.h>

#include <utility>

namespace korvel::platform {

std::string HostOf(const std::string& url) {
    CURLU* parts = curl_url();
    std::string host;
    char* text = nullptr;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &text, 0) == CURLUE_OK) {
        host = text;
    }
    // Runs even when parsing failed; curl_free accepts the null that text then still holds.
    curl_free(text);
    curl_url_cleanup(parts);
    return host;
}

SharedLookup::SharedLookup(ConnectionShare* share, std::string route)
    : share_(share), route_(std::move(route)) {}

SharedLookup::~SharedLookup() {
    End(LookupOutcome::Unknown);
}

LookupTurn SharedLookup::Begin(const std::string& host,
                               std::chrono::steady_clock::time_point deadline,
                               const std::function<bool()>& stopped) {
    // A lookup already probing returns Go without taking a second turn, so key_ keeps naming the
    // probe in progress.
    if (share_ == nullptr || host.empty() || probing_) {
        return LookupTurn::Go;
    }
    key_ = ConnectionShare::LookupKey(route_, host);
    const LookupTurn turn = share_->BeginLookup(key_, deadline, stopped);
    probing_ = turn == LookupTurn::Probe;
    return turn;
}

void SharedLookup::Install(void* easy) {
    if (share_ == nullptr) {
        return;
    }
    // A captureless lambda converts to the plain function pointer that libcurl's callback option
    // takes.
    curl_sockopt_callback callback = [](void* self, curl_socket_t socket, curlsocktype purpose) {
        return SharedLookup::OnSocket(self, static_cast<int>(socket), static_cast<int>(purpose));
    };
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, callback);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
}

// Fires for every socket the transfer opens; only the first one ends the probe, since End clears
// probing_.
int SharedLookup::OnSocket(void* self, int, int) {
    // A socket is opened only for an address that was found.
    static_cast<SharedLookup*>(self)->End(LookupOutcome::Resolved);
    return CURL_SOCKOPT_OK;
}

void SharedLookup::Finish(int code, const std::string& effectiveUrl) {
    if (share_ == nullptr) {
        return;
    }
    // Only a resolve failure is recorded as Unresolvable; any other result ends an open probe as
    // Unknown below.
    if (code == CURLE_COULDNT_RESOLVE_HOST) {
        const std::string host = HostOf(effectiveUrl);
        const std::string key = ConnectionShare::LookupKey(route_, host);
        // After a redirect to another host, the failure belongs to that host's key, so it is
        // reported there directly without touching this probe.
        if (key == key_) {
            End(LookupOutcome::Unresolvable);
        } else if (!host.empty()) {
            share_->EndLookup(key, LookupOutcome::Unresolvable);
        }
    }
    // Closes a probe that no socket and no resolve failure ended, for example a transfer cancelled
    // while resolving.
    End(LookupOutcome::Unknown);
}

void SharedLookup::End(LookupOutcome outcome) {
    if (probing_) {
        probing_ = false;
        share_->EndLookup(key_, outcome);
    }
}

}  // namespace korvel::platform
