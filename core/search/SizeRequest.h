#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "downloadbar/FileProvenance.h"
#include "platform/CookieJar.h"
#include "platform/InternetSession.h"
#include "platform/PoliteExchange.h"
#include "platform/RequestContext.h"

namespace korvel::platform {
class HttpRequest;
}

namespace korvel::core {

// How the size questions of a search reach the servers: the search's
// request context, whole. Of it the size request applies the agent (when
// not empty, else its own), the header lines (an Authorization or Cookie
// line to the first server of a redirect only), the policy (pace, Retry-After
// pauses, robots.txt, cookies), the share, the proxy with its credentials,
// the certificates, and the server credentials for their own server only
// (credentialsOrigin). Its time-out is the object's own (see SizeRequest).
struct SizeRequestSettings {
    platform::RequestContext context;
    // Whether the question reads the picture's width and height too: a
    // ranged GET of its first bytes in place of the HEAD (see
    // SizeRequest::Ask). Only a pixel minimum needs it.
    bool readDimensions = false;
};

// The answer to one size question.
struct SizeAnswer {
    std::string sizeText;     // see SizeRequest::SizeText
    std::string error;        // what went wrong when the size text is "0" for a failure
    std::string contentType;  // the Content-Type of a 2xx answer, "" when none
    // The picture cannot be had (see SizeRequest::Ask): its row fails with
    // `error` as the reason.
    bool failed = false;
    // Of a 2xx answer: the address it came from after the redirects, its
    // ETag, Last-Modified and length, so that a download needs no HEAD.
    std::optional<downloadbar::FileProvenance> remote;
    // The picture's width and height in pixels, as its first bytes tell
    // them; 0 when not asked or not told.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The size question the search asks for every matching link: one HEAD
// request over HTTP/1.1 with the User-Agent "Mozilla/3.0 (compatible; Indy
// Library)" and Accept "text/html, */*", cookies kept from one request to
// the next, through the search's proxy, and a time-out so that a stalled
// server cannot hold the search forever. A 301, 302, 303, 307 or 308 is
// followed to its Location (relative ones read against the address that
// gave it, to any host and from http to https), each hop a polite request
// of its own, up to kMaxRedirects. A 401 or 407 is answered (Basic or
// Digest) with the credentials that belong to that server or proxy: the
// link's own user name and password, else the search's when the address
// asked is on the start address's server; none otherwise.
//
// With readDimensions the question is a GET of the first kHeaderBytes
// instead ("Range: bytes=0-65535"), read only until the picture's header
// tells its width and height: the size text is then the total of a 206's
// Content-Range or the Content-Length of a 200, and a server that sends the
// whole file anyway is cut off after kHeaderBytes. A header that is not
// read in them (an unknown format, a large EXIF block) leaves the
// dimensions unknown; a 416 (an empty file) is no failure.
//
// One object per search window. Ask may run on several threads at once
// (the search's size workers share one client and its cookies).
class SizeRequest {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    // Redirects followed for one question; one more is a failure.
    static constexpr int kMaxRedirects = 10;
    // The most bytes of a picture read for its width and height.
    static constexpr std::size_t kHeaderBytes = 64 * 1024;

    explicit SizeRequest(std::chrono::milliseconds timeout = kDefaultTimeout);
    SizeRequest(const SizeRequest&) = delete;
    SizeRequest& operator=(const SizeRequest&) = delete;

    // Any thread. The size text of `url`: the decimal Content-Length of the
    // 2xx answer at the end of its redirects, "-1" when that answer has
    // none, "0" when the request failed (no connection, time-out, a status
    // outside 2xx, a redirect loop or an eleventh redirect, a scheme other
    // than http or https, AbortRunning). A request that starts when
    // `abandoned` already holds fails at once, as if aborted.
    //
    // The answer is `failed` when the picture cannot be had: the server
    // answered with an error status (404, 410, 500 ... after the pause a
    // Retry-After asks for), the redirects went wrong, robots.txt refuses
    // it, or no answer came. It is not when the question was stopped, when
    // the address is no http or https one (the download bar fetches ftp),
    // or when the server refuses the HEAD method itself (405, 501), which
    // says nothing of the picture.
    SizeAnswer Ask(const std::string& url, const std::function<bool()>& abandoned = {});

    // Main thread, between searches: the settings of the next questions
    // (before the first call, a direct connection and nothing else).
    // With a policy, a question waits for its host's turn, a 429 or 503
    // with Retry-After is asked once more after the pause, and the cookies
    // are the policy's.
    void SetRequestSettings(SizeRequestSettings settings);

    // Any thread: the requests running now fail at once (their answer is
    // "0"); later ones are asked as usual.
    void AbortRunning();

    // One thread: Ask, keeping the error for LastError.
    std::string SizeText(const std::string& url);
    // What went wrong with the last SizeText that gave "0", for logs.
    const std::string& LastError() const { return lastError_; }

private:
    struct Hop;
    // One HEAD request to `url`, a hop of the question about `asked`, and
    // what its answer says (answered: false when it got none).
    platform::ExchangeAnswer Send(platform::InternetSession& session, const std::string& url,
                                  const std::string& asked, const SizeRequestSettings& settings,
                                  platform::CookieJar* cookies,
                                  const std::function<bool()>& abandoned, Hop& hop);

    std::mutex settingsMutex_;
    SizeRequestSettings settings_;
    std::atomic<unsigned> aborts_{0};  // AbortRunning calls, for the waits between requests
    platform::CookieJar cookies_;      // lives as long as the client: cookies are kept
    std::chrono::milliseconds timeout_;
    std::string lastError_;
    std::mutex runningMutex_;
    std::set<platform::HttpRequest*> running_;  // alive while registered
};

}  // namespace korvel::core
