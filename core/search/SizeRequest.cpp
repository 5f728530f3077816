#include "core/search/SizeRequest.h"

#include "platform/HostRateLimiter.h"
#include "platform/HttpRequest.h"

namespace korvel::core {

SizeRequest::SizeRequest(std::chrono::milliseconds timeout)
    : session_(platform::SessionOptions{"Mozilla/3.0 (compatible; Indy Library)",
                                        platform::ProxyMode::Direct, ""}),
      timeout_(timeout) {}

void SizeRequest::SetRequestSettings(SizeRequestSettings settings) {
    std::lock_guard lock(settingsMutex_);
    settings_ = std::move(settings);
}

bool SizeRequest::Send(const std::string& url, const SizeRequestSettings& settings,
                       const std::function<bool()>& abandoned, std::string& error, int& status,
                       std::optional<std::int64_t>& length, std::optional<std::string>& retryAfter,
                       std::string& contentType) {
    platform::RequestOptions options;
    options.method = "HEAD";
    options.version = platform::HttpVersion::Http11;
    options.headers = {"Accept: text/html, */*"};
    if (!settings.agent.empty()) {
        options.headers.push_back("User-Agent: " + settings.agent);
    }
    options.headers.insert(options.headers.end(), settings.headers.begin(), settings.headers.end());
    options.followRedirects = false;
    options.cookies = settings.policy ? &settings.policy->Cookies() : &cookies_;
    options.deadline = std::chrono::steady_clock::now() + timeout_;
    options.share = settings.share.get();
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
        running_.erase(&request);
    }
    if (!sent) {
        error = request.ErrorText();
        return false;
    }
    status = request.StatusCode();
    length = request.ContentLength();
    retryAfter = request.Header("Retry-After");
    contentType = request.ContentType().value_or("");
    // The shown address leaves out a user name and password.
    error = request.DisplayUrl() + ": HTTP status " + std::to_string(status);
    return true;
}

SizeAnswer SizeRequest::Ask(const std::string& url, const std::function<bool()>& abandoned) {
    SizeRequestSettings settings;
    {
        std::lock_guard lock(settingsMutex_);
        settings = settings_;
    }
    const unsigned aborts = aborts_.load();
    const auto stopped = [&] { return aborts_.load() != aborts || (abandoned && abandoned()); };
    const auto& policy = settings.policy;
    if (policy && !policy->RobotsAllow(url, session_, stopped)) {
        return {"0", url + ": robots.txt does not allow it", ""};
    }
    const std::string host = platform::HostRateLimiter::HostKey(url);
    std::string error;
    int status = 0;
    std::optional<std::int64_t> length;
    std::string contentType;
    // A second attempt only after a pause that the server asked for.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (policy && !policy->Limiter().WaitTurn(host, stopped)) {
            return {"0", url + ": stopped while waiting for the server's turn", ""};
        }
        std::optional<std::string> retryAfter;
        if (!Send(url, settings, abandoned, error, status, length, retryAfter, contentType)) {
            return {"0", error, ""};
        }
        if (!policy || attempt > 0 || !policy->NoteAnswer(url, status, retryAfter)) {
            break;
        }
    }
    if (status < 200 || status > 299) {
        return {"0", error, ""};
    }
    return {length ? std::to_string(*length) : "-1", "", contentType};
}

void SizeRequest::AbortRunning() {
    ++aborts_;
    std::lock_guard lock(runningMutex_);
    for (auto* request : running_) {
        request->Abort();
    }
}

std::string SizeRequest::SizeText(const std::string& url) {
    SizeAnswer answer = Ask(url);
    lastError_ = std::move(answer.error);
    return std::move(answer.sizeText);
}

}  // namespace korvel::core
