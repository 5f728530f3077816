#include "core/search/SizeRequest.h"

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

platform::ExchangeAnswer SizeRequest::Send(const std::string& url,
                                           const SizeRequestSettings& settings,
                                           platform::CookieJar* cookies,
                                           const std::function<bool()>& abandoned,
                                           std::string& error, std::optional<std::int64_t>& length,
                                           std::string& contentType) {
    const platform::RequestContext& context = settings.context;
    platform::RequestOptions options;
    options.method = "HEAD";
    options.version = platform::HttpVersion::Http11;
    options.headers = {"Accept: text/html, */*"};
    if (!context.agent.empty()) {
        options.headers.push_back("User-Agent: " + context.agent);
    }
    options.headers.insert(options.headers.end(), context.headers.begin(), context.headers.end());
    options.followRedirects = false;
    options.cookies = cookies;
    options.deadline = std::chrono::steady_clock::now() + timeout_;
    options.share = context.share.get();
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
    platform::ExchangeAnswer answer;
    if (!sent) {
        error = request.ErrorText();
        return answer;
    }
    answer.answered = true;
    answer.status = request.StatusCode();
    answer.retryAfter = request.Header("Retry-After");
    length = request.ContentLength();
    contentType = request.ContentType().value_or("");
    // The shown address leaves out a user name and password.
    error = request.DisplayUrl() + ": HTTP status " + std::to_string(answer.status);
    return answer;
}

SizeAnswer SizeRequest::Ask(const std::string& url, const std::function<bool()>& abandoned) {
    SizeRequestSettings settings;
    {
        std::lock_guard lock(settingsMutex_);
        settings = settings_;
    }
    const unsigned aborts = aborts_.load();
    const auto stopped = [&] { return aborts_.load() != aborts || (abandoned && abandoned()); };
    // Without the search's policy the cookies are the client's own.
    platform::PoliteExchange exchange(settings.context.policy, {}, &cookies_);
    std::string error;
    int status = 0;
    std::optional<std::int64_t> length;
    std::string contentType;
    const auto outcome = exchange.Run(url, session_, stopped, [&](int) {
        platform::ExchangeAnswer answer =
            Send(url, settings, exchange.Cookies(), abandoned, error, length, contentType);
        status = answer.status;
        return answer;
    });
    switch (outcome) {
        case platform::ExchangeOutcome::RobotsRefused:
            return {"0", url + ": robots.txt does not allow it", ""};
        case platform::ExchangeOutcome::Stopped:
            return {"0", url + ": stopped while waiting for the server's turn", ""};
        case platform::ExchangeOutcome::Answered:
            break;
        default:
            return {"0", error, ""};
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
