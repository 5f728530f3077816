#pragma once

#include <chrono>
#include <string>

namespace korvel::core {

// The size question the search asks for every matching link: one HEAD
// request over HTTP/1.1 with the User-Agent "Mozilla/3.0 (compatible; Indy
// Library)" and Accept "text/html, */*", cookies kept from one request to
// the next, redirects not followed, no proxy, and a time-out so that a
// stalled server cannot hold the search forever.
//
// Built on libcurl directly: the Internet client layer of platform/ is cut
// for the scanner's page fetches (GET over HTTP/1.0, redirects followed,
// proxy modes), while this request needs HEAD over HTTP/1.1, a cookie store
// that lives across requests and no proxy.
//
// One object per search window; not for use by two threads at once.
class SizeRequest {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    explicit SizeRequest(std::chrono::milliseconds timeout = kDefaultTimeout);
    ~SizeRequest();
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
    void* curl_ = nullptr;     // CURL*, kept so that its cookies and connections live on
    void* headers_ = nullptr;  // curl_slist*
    std::chrono::milliseconds timeout_;
    std::string lastError_;
};

}  // namespace korvel::core
