#include "scanner/HttpThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/PoliteExchange.h"
#include "platform/TickCount.h"
#include "platform/UrlParts.h"
#include "scanner/FetchFailure.h"
#include "scanner/HttpGet.h"
#include "scanner/UrlMasking.h"
#include "scanner/render/RenderedPage.h"

namespace korvel::scanner {

namespace {

// The session for the request context, or none for a proxy mode outside
// the three.
std::unique_ptr<platform::InternetSession> OpenSession(const platform::RequestContext& context) {
    platform::SessionOptions options;
    options.agent = context.agent.empty() ? TRequestSettings::kDefaultAgent : context.agent;
    options.caFile = context.caFile;
    options.share = context.share.get();
    options.proxyMode = context.proxy.mode;
    switch (context.proxy.mode) {
        case platform::ProxyMode::Direct:
        case platform::ProxyMode::Preconfigured:
            break;
        case platform::ProxyMode::UseProxy:
            options.proxy = context.proxy.host + ":" + std::to_string(context.proxy.port);
            break;
        default:
            return nullptr;
    }
    return std::make_unique<platform::InternetSession>(std::move(options));
}

// The address to request: the URL as written (its escapes intact), with the
// record's port, and without credentials (sent apart) and fragment.
std::string RequestUrl(const TCrackUrl& crackUrl) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    const unsigned int flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, crackUrl.GetUrl().c_str(), flags) != CURLUE_OK) {
        return {};
    }
    if (crackUrl.Port > 0 && crackUrl.Port <= 65535) {
        curl_url_set(url.get(), CURLUPART_PORT, std::to_string(crackUrl.Port).c_str(), 0);
    }
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    char* text = nullptr;
    std::string result;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) == CURLUE_OK) {
        for (const char* c = text; *c != '\0'; ++c) {
            result += (*c == ' ') ? std::string("%20") : std::string(1, *c);
        }
    }
    curl_free(text);
    return result;
}

// "the page is longer than the limit of 32 MiB (33554432 bytes): it <what>".
std::string PageLimitReason(std::int64_t limit, const std::string& what) {
    std::string size = std::to_string(limit) + " bytes";
    if (limit % (1024 * 1024) == 0) {
        size = std::to_string(limit / (1024 * 1024)) + " MiB (" + size + ")";
    }
    return "the page is longer than the limit of " + size + ": it " + what;
}

}  // namespace

THttpThread::THttpThread(platform::Dispatcher& dispatcher, const THttpGet& slot)
    : platform::Thread(dispatcher),
      CrackUrl(slot.CrackUrl),
      Request(slot.Request),
      Referer(slot.Referer) {
    InternetHandle = OpenSession(Request.Context);
}

void THttpThread::Abort() {
    Terminate();
    if (InternetHandle) {
        InternetHandle->Abort();
    }
}

void THttpThread::Detach() {
    ReportBody = nullptr;
    ReportHeaders = nullptr;
    ReportStatus = nullptr;
    SetOnTerminate(nullptr);
}

void THttpThread::Execute() {
    Succeeded = true;
    try {
        if (!Fetch()) {
            Succeeded = false;
        }
    } catch (const std::exception& error) {
        Succeeded = false;
        Fail(std::string("unexpected failure: ") + error.what());
    } catch (...) {
        Succeeded = false;
        Fail("unexpected failure");
    }
    if (!Succeeded && !Rejected && Failure.empty()) {
        Failure = RequestFailure();
    }
    // Clean-up: the request closes its transfer and connection here, on the
    // thread that drove it. The session holds no connection of its own.
    RequestHandle.reset();
}

// Steps of one fetch; false on any failure, or when a stop was seen after a
// step. Rejected is set only where the page is refused.
bool THttpThread::Fetch() {
    if (!InternetHandle || Terminated()) {
        return false;
    }
    // The scheduler took the host's turn before it started this fetch. A
    // server that asks for a pause holds its host, and the page fails so
    // that the scheduler fetches it again after the pause.
    platform::PoliteExchange exchange(
        Request.Context.policy,
        {platform::PoliteExchange::Pace::TakenByCaller, platform::PoliteExchange::Pause::HandBack});
    const auto started = platform::GetTickCount();
    // Reading the host's robots.txt the first time may take a while.
    const auto outcome = exchange.Run(
        CrackUrl.GetUrl(), *InternetHandle, [this] { return Terminated(); },
        [this, &exchange, started](int) {
            platform::ExchangeAnswer answer;
            // The fetch's own time starts after the robots.txt read.
            Deadline += platform::GetTickCount() - started;
            if (Terminated() || !OpenRequest(exchange.Cookies()) || Terminated()) {
                return answer;
            }
            if (!SendWithCredentials() || Terminated()) {
                return answer;
            }
            answer.answered = true;
            answer.status = StatusCode;
            answer.retryAfter = RequestHandle->Header("Retry-After");
            return answer;
        });
    if (outcome == platform::ExchangeOutcome::RobotsRefused) {
        // Refused (dropped, not retried).
        Rejected = true;
        return false;
    }
    if (outcome == platform::ExchangeOutcome::PauseAsked) {
        return Fail("the server asks for a pause (HTTP " + std::to_string(StatusCode) + ")");
    }
    if (outcome != platform::ExchangeOutcome::Answered) {
        return false;
    }
    if (!CheckHead() || Terminated()) {
        return false;
    }
    if (!ReportHead() || Terminated()) {
        return false;
    }
    return ReadBody();
}

bool THttpThread::OpenRequest(platform::CookieJar* cookies) {
    const std::string url = RequestUrl(CrackUrl);
    if (url.empty()) {
        return false;
    }
    requestUrl_ = url;
    platform::RequestOptions options;
    options.method = "GET";
    options.version = platform::HttpVersion::Http10;
    options.referrer = Referer;
    options.headers = {"Pragma: no-cache"};  // always the server's copy, never a cache's
    if (Request.Context.share) {
        // An HTTP/1.0 connection closes after its answer unless asked to stay.
        options.headers.push_back("Connection: Keep-Alive");
    }
    options.headers.insert(options.headers.end(), Request.Context.headers.begin(),
                           Request.Context.headers.end());
    options.cookies = cookies;
    options.followRedirects = true;
    // No call may block past the fetch's deadline, whatever the server does.
    const auto left = static_cast<std::int32_t>(Deadline - platform::GetTickCount());
    options.deadline = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(std::max<std::int32_t>(left, 0));
    RequestHandle = std::make_unique<platform::HttpRequest>(*InternetHandle, url, options);
    // Credentials carried in the URL (or set on the record by its owner).
    RequestHandle->SetCredentials(CrackUrl.UserName, CrackUrl.Password);
    return true;
}

// Sends, and answers one 407 with the proxy credentials, or one 401 with
// the server credentials when they belong to that server; a second
// challenge, or a 401 from another server, fails the fetch.
bool THttpThread::SendWithCredentials() {
    bool credentialsSupplied = false;
    for (;;) {
        if (!RequestHandle->Send() || Terminated()) {
            return false;
        }
        StatusCode = RequestHandle->StatusCode();
        Synchronize([this] {
            if (ReportStatus) {
                ReportStatus(*this, StatusCode);
            }
        });
        if (Terminated()) {
            return false;
        }
        const bool challenged = StatusCode == 401 || StatusCode == 407;
        if (!challenged) {
            return true;
        }
        if (credentialsSupplied) {
            return Fail("HTTP " + std::to_string(StatusCode) + ", the credentials were refused");
        }
        credentialsSupplied = true;
        if (StatusCode == 407) {
            RequestHandle->SetProxyCredentials(Request.Context.proxy.user,
                                               Request.Context.proxy.password);
        } else if (MayAnswerWithCredentials()) {
            RequestHandle->SetCredentials(Request.Context.userName, Request.Context.password);
        } else {
            return Fail("HTTP 401, the server asks for credentials and none are given for it");
        }
    }
}

// The search's credentials belong to the server of its start address. The
// request goes to the page's address first (where libcurl sends them) and
// the challenge came from where the redirects ended: both must be that
// server, or another server would learn the password.
bool THttpThread::MayAnswerWithCredentials() const {
    const std::string& owner = Request.Context.credentialsOrigin;
    return platform::CredentialsGoTo(requestUrl_, owner) &&
           platform::CredentialsGoTo(RequestHandle->EffectiveUrl(), owner);
}

// Raw headers, content type (HTML, or CSS for the pictures it names) and length.
bool THttpThread::CheckHead() {
    RawHeaders = RequestHandle->RawHeaders();
    // Only a redirect names another address.
    FinalUrl = RequestHandle->EffectiveUrl();
    if (FinalUrl == requestUrl_) {
        FinalUrl.clear();
    }
    const auto type = RequestHandle->ContentType();
    if (!type) {
        return Fail("the answer (HTTP " + std::to_string(StatusCode) + ") has no Content-Type");
    }
    if (type->find("text/html") == std::string::npos &&
        type->find("text/css") == std::string::npos) {
        Rejected = true;
        return false;
    }
    ContentType = *type;
    ContentLength = RequestHandle->ContentLength().value_or(0);
    if (ContentLength > Request.MaxPageBytes) {
        FailReason = PageLimitReason(Request.MaxPageBytes,
                                     "announces " + std::to_string(ContentLength) + " bytes");
        return Fail(FailReason);
    }
    return true;
}

bool THttpThread::ReportHead() {
    bool refused = false;
    Synchronize([this, &refused] {
        if (ReportHeaders) {
            Accept = true;
            ReportHeaders(*this, RawHeaders, StatusCode, ContentType, ContentLength, Accept);
            refused = !Accept;
        }
    });
    if (refused) {
        Rejected = true;
        return false;
    }
    return true;
}

bool THttpThread::ReadBody() {
    BytesRead = 0;
    Body.clear();
    // The page grows only as its bytes come; a known length is taken at once.
    if (ContentLength > 0) {
        Body.reserve(static_cast<std::size_t>(ContentLength));
    }
    std::vector<char> chunk;
    for (;;) {
        if (Terminated()) {
            return false;
        }
        if (PastDeadline()) {
            TFetchFacts facts = Facts();
            facts.Error = platform::RequestError::TimedOut;
            return Fail(FetchFailureText(facts));
        }
        std::size_t available = 0;
        if (!RequestHandle->QueryDataAvailable(available)) {
            return false;
        }
        if (available == 0) {
            break;
        }
        chunk.resize(available);
        if (!RequestHandle->Read(chunk.data(), available, ChunkRead)) {
            return false;
        }
        if (BytesRead + static_cast<std::int64_t>(ChunkRead) > Request.MaxPageBytes) {
            FailReason = PageLimitReason(Request.MaxPageBytes, "goes on past it");
            Body.clear();
            Body.shrink_to_fit();
            return Fail(FailReason);
        }
        BytesRead += static_cast<std::int64_t>(ChunkRead);
        // Every byte is kept, NULs included: the page text is not cut at
        // whatever chunk boundary the network happened to make.
        Body.append(chunk.data(), ChunkRead);
    }
    if (Terminated()) {
        return false;
    }
    // Rendering (opt in): the page becomes what the search's browser shows.
    if (Request.Context.browser && BytesRead != 0 && render::IsRenderable(ContentType)) {
        render::RenderedPage rendered =
            render::RenderPage(Request.Context, FinalUrl.empty() ? requestUrl_ : FinalUrl, Body,
                               ContentType, [this] { return Terminated(); });
        Body = std::move(rendered.body);
        // The rendered document comes as UTF-8 whatever the page was sent in.
        ContentType = "text/html; charset=utf-8";
        RenderNote = std::move(rendered.note);
        if (Terminated()) {
            return false;
        }
    }
    Synchronize([this] {
        if (ReportBody) {
            ReportBody(*this, Body);
        }
    });
    return BytesRead != 0 || Fail("the page is empty (HTTP " + std::to_string(StatusCode) + ")");
}

// The address where the fetch ended, as it may be shown.
std::string THttpThread::FailedAt() const {
    std::string url = RequestHandle ? RequestHandle->EffectiveUrl() : std::string();
    if (url.empty()) {
        url = requestUrl_.empty() ? CrackUrl.GetUrl() : requestUrl_;
    }
    return MaskUrlPasswords(url);
}

TFetchFacts THttpThread::Facts() const {
    TFetchFacts facts;
    facts.Url = FailedAt();
    if (RequestHandle) {
        facts.Error = RequestHandle->Error();
        facts.ErrorText = RequestHandle->ErrorText();
    }
    facts.HeadIn = !RawHeaders.empty();
    facts.BytesRead = BytesRead;
    facts.ContentLength = ContentLength;
    facts.TimeOutSeconds = Request.TimeOut;
    return facts;
}

bool THttpThread::Fail(const std::string& What) {
    if (Failure.empty()) {
        Failure = FetchFailureText(FailedAt(), What);
    }
    return false;
}

std::string THttpThread::RequestFailure() const {
    if (Terminated()) {
        return FetchFailureText(FailedAt(), "stopped");
    }
    return FetchFailureText(Facts());
}

// The tick count wraps every 49.7 days; the signed distance stays right
// across the wrap.
bool THttpThread::PastDeadline() const {
    return static_cast<std::int32_t>(platform::GetTickCount() - Deadline) > 0;
}

}  // namespace korvel::scanner
