/*
 * Asks a server for a file's size with a HEAD request that does not follow redirects, sharing one
 * session and the object's cookies across calls. Each request in flight is kept in `running_`
 * under `runningMutex_`, so AbortRunning on another thread can cut it short. An answer carries a
 * size text, an error text and a content type: "0" with an error on failure or a non-2xx status,
 * "-1" when the server names no length.
 */
#include "core/SizeRequest.h"

#include "platform/HttpRequest.h"

namespace korvel::core {

SizeRequest::SizeRequest(std::chrono::milliseconds timeout)
    : session_(platform::SessionOptions{"Mozilla/3.0 (compatible; Indy Library)",
                                        platform::ProxyMode::Direct, ""}),
      timeout_(timeout) {}

SizeAnswer SizeRequest::Ask(const std::string& url, const std::function<bool()>& abandoned) {
    platform::RequestOptions options;
    options.method = "HEAD";
    options.version = platform::HttpVersion::Http11;
    options.headers = {"Accept: text/html, */*"};
    options.followRedirects = false;
    options.cookies = &cookies_;
    // The deadline is fixed once, before the request is built, so the whole exchange must end
    // within `timeout_`.
    options.deadline = std::chrono::steady_clock::now() + timeout_;
    platform::HttpRequest request(session_, url, options);
    {
        std::lock_guard lock(runningMutex_);
        running_.insert(&request);
    }
    // Registered first: an AbortRunning after this point reaches the
    // request, and one before it has already set what `abandoned` reads.
    if (abandoned && abandoned()) {
        request.Abort();
    }
    const bool sent = request.Send();
    {
        std::lock_guard lock(runningMutex_);
        // Unregistered before `request` leaves scope, as AbortRunning would otherwise reach a
        // destroyed object.
        running_.erase(&request);
    }
    if (!sent) {
        return {"0", request.ErrorText(), ""};
    }
    const int status = request.StatusCode();
    if (status < 200 || status > 299) {
        // The shown address leaves out a user name and password.
        return {"0", request.DisplayUrl() + ": HTTP status " + std::to_string(status), ""};
    }
    const auto length = request.ContentLength();
    // A Content-Length of 5120 gives "5120"; none at all gives "-1", which differs from the "0" of
    // a failure.
    return {length ? std::to_string(*length) : "-1", "", request.ContentType().value_or("")};
}

void SizeRequest::AbortRunning() {
    // Holding the lock makes Ask wait at its erase, so each request stays alive while it is
    // aborted.
    std::lock_guard lock(runningMutex_);
    for (auto* request : running_) {
        request->Abort();
    }
}

std::string SizeRequest::SizeText(const std::string& url) {
    SizeAnswer answer = Ask(url);
    // Kept for the caller after each call; empty when the request succeeded.
    lastError_ = std::move(answer.error);
    return std::move(answer.sizeText);
}

}  // namespace korvel::core
