/*
 * Answers the size question with one HEAD request per call and turns its result into the size
 * text.
 */
#include "app/core/SizeRequest.h"

#include "platform/HttpRequest.h"

namespace korvel::core {

SizeRequest::SizeRequest(std::chrono::milliseconds timeout)
    : session_(platform::SessionOptions{"Mozilla/3.0 (compatible; Indy Library)",
                                        platform::ProxyMode::Direct, ""}),
      timeout_(timeout) {}

std::string SizeRequest::SizeText(const std::string& url) {
    // Cleared first so that LastError describes only the request that gave "0".
    lastError_.clear();
    platform::RequestOptions options;
    options.method = "HEAD";
    options.version = platform::HttpVersion::Http11;
    options.headers = {"Accept: text/html, */*"};
    options.followRedirects = false;
    options.cookies = &cookies_;
    options.deadline = std::chrono::steady_clock::now() + timeout_;
    platform::HttpRequest request(session_, url, options);
    if (!request.Send()) {
        lastError_ = request.ErrorText();
        // A send failure keeps the request's own error text.
        return "0";
    }
    const int status = request.StatusCode();
    if (status < 200 || status > 299) {
        lastError_ = url + ": HTTP status " + std::to_string(status);
        return "0";
    }
    const auto length = request.ContentLength();
    // A 2xx answer with a Content-Length of 204800 gives "204800"; one with no length gives "-1".
    return length ? std::to_string(*length) : "-1";
}

}  // namespace korvel::core
