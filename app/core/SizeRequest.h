#pragma once

#include <chrono>
#include <string>

#include "platform/CookieJar.h"
#include "platform/InternetSession.h"

namespace korvel::core {

// The size question the search asks for every matching link: one HEAD
// request over HTTP/1.1 with the User-Agent "Mozilla/3.0 (compatible; Indy
// Library)" and Accept "text/html, */*", cookies kept from one request to
// the next, redirects not followed, no proxy, and a time-out so that a
// stalled server cannot hold the search forever.
//
// One object per search window, used on the main thread.
class SizeRequest {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    explicit SizeRequest(std::chrono::milliseconds timeout = kDefaultTimeout);
    SizeRequest(const SizeRequest&) = delete;
    SizeRequest& operator=(const SizeRequest&) = delete;

    // The size text of `url`: the decimal Content-Length of a 2xx answer,
    // "-1" when the answer has none, "0" when the request failed (no
    // connection, time-out, a status outside 2xx, a scheme other than
    // http or https).
    std::string SizeText(const std::string& url);

    // What went wrong with the last request that gave "0", for logs.
    const std::string& LastError() const { return lastError_; }

private:
    platform::InternetSession session_;
    platform::CookieJar cookies_;  // lives as long as the client: cookies are kept
    std::chrono::milliseconds timeout_;
    std::string lastError_;
};

}  // namespace korvel::core
