#include "core/search/SizeRequest.h"

#include "platform/HttpRequest.h"
#include "platform/UrlParts.h"

namespace korvel::core {

namespace {

constexpr const char* kAgent = "Mozilla/3.0 (compatible; Indy Library)";

// The route of the context: its proxy (or none, or the environment's), its
// certificates and its share.
platform::SessionOptions SessionFor(const platform::RequestContext& context) {
    platform::SessionOptions options;
    options.agent = kAgent;
    options.proxyMode = context.proxy.mode;
    if (context.proxy.mode == platform::ProxyMode::UseProxy) {
        options.proxy = context.proxy.host + ":" + std::to_string(context.proxy.port);
    }
    options.share = context.share.get();
    options.caFile = context.caFile;
    return options;
}

}  // namespace

SizeRequest::SizeRequest(std::chrono::milliseconds timeout) : timeout_(timeout) {
    // Until a search gives its settings, questions go straight to the server.
    settings_.context.proxy.mode = platform::ProxyMode::Direct;
}

void SizeRequest::SetRequestSettings(SizeRequestSettings settings) {
    std::lock_guard lock(settingsMutex_);
    settings_ = std::move(settings);
}

platform::ExchangeAnswer SizeRequest::Send(
    platform::InternetSession& session, const std::string& url, const SizeRequestSettings& settings,
    platform::CookieJar* cookies, const std::function<bool()>& abandoned, std::string& error,
    std::optional<std::int64_t>& length, std::string& contentType) {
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
    // Credentials only where they belong, and only when the server asks.
    options.credentialUse = platform::CredentialUse::AnswerChallenge;
    platform::HttpRequest request(session, url, options);
    // A user name and password in the link are its server's own; the
    // search's go to the start address's server alone.
    if (!request.HasCredentials() && !context.credentialsOrigin.empty() &&
        platform::UrlOrigin(url) == context.credentialsOrigin) {
        request.SetCredentials(context.userName, context.password);
    }
    if (!context.proxy.user.empty() || !context.proxy.password.empty()) {
        request.SetProxyCredentials(context.proxy.user, context.proxy.password);
    }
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
    platform::InternetSession session(SessionFor(settings.context));
    std::string error;
    int status = 0;
    std::optional<std::int64_t> length;
    std::string contentType;
    const auto outcome = exchange.Run(url, session, stopped, [&](int) {
        platform::ExchangeAnswer answer =
            Send(session, url, settings, exchange.Cookies(), abandoned, error, length, contentType);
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
