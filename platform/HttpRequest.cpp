#include "HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "ConnectionShare.h"
#include "CookieJar.h"
#include "CurlGlobal.h"
#include "InternetSession.h"
#include "TlsConfig.h"

namespace korvel::platform {

namespace {

// Body bytes held for the reader before the transfer pauses. libcurl hands
// over at most CURL_MAX_WRITE_SIZE at a time, so the buffer stays below the
// sum of the two.
constexpr std::size_t kBufferLimit = 256 * 1024;
// Longest single wait, so that a lost wake-up costs at most this much.
constexpr long kMaxPollMs = 1000;

// The address as it may be shown: user name and password left out.
std::string WithoutCredentials(const std::string& url) {
    CURLU* parts = curl_url();
    std::string shown = url;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        curl_url_set(parts, CURLUPART_USER, nullptr, 0);
        curl_url_set(parts, CURLUPART_PASSWORD, nullptr, 0);
        char* text = nullptr;
        if (curl_url_get(parts, CURLUPART_URL, &text, 0) == CURLUE_OK) {
            shown = text;
        }
        curl_free(text);
    }
    curl_url_cleanup(parts);
    return shown;
}

// The user name and password written in the URL (decoded), if any.
bool UrlCredentials(const std::string& url, std::string& userName, std::string& password) {
    CURLU* parts = curl_url();
    bool found = false;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        for (const auto& [part, text] :
             {std::pair{CURLUPART_USER, &userName}, std::pair{CURLUPART_PASSWORD, &password}}) {
            char* value = nullptr;
            if (curl_url_get(parts, part, &value, CURLU_URLDECODE) == CURLUE_OK) {
                *text = value;
                found = true;
            }
            curl_free(value);
        }
    }
    curl_url_cleanup(parts);
    return found;
}

// The Referer value of an address: never its user name and password, nor
// its fragment (RFC 9110 10.1.3). The user information ends at the last "@"
// before the first "/" or "?" of the authority; a "#" does not end it here,
// so that a stray "#" in a password cannot keep the rest of it in.
std::string RefererValue(const std::string& address) {
    std::string text = address;
    if (const auto scheme = text.find("://"); scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t end = std::min(text.find_first_of("/?", start), text.size());
        const std::size_t at = text.rfind('@', end - 1);
        if (at != std::string::npos && at >= start && end > start) {
            text.erase(start, at + 1 - start);
        }
    }
    return text.substr(0, text.find('#'));
}

// Where a kept-alive connection may serve the address again: scheme, host
// and port.
std::string OriginOf(const std::string& url) {
    CURLU* parts = curl_url();
    std::string origin;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = nullptr;
            if (curl_url_get(parts, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                origin += text;
            }
            origin += ' ';
            curl_free(text);
        }
    }
    curl_url_cleanup(parts);
    return origin;
}

// A 3xx with a Location that libcurl is about to follow: its head is not
// the final one. (When libcurl does not follow after all, the end of the
// transfer or the first body byte still marks the head final.)
bool WillBeFollowed(const ResponseHead& head, bool followRedirects) {
    const int status = head.StatusCode();
    return followRedirects && status >= 300 && status <= 399 && status != 304 &&
           head.Header("Location").has_value();
}

// A 401 or 407 with a challenge that libcurl is about to answer with the
// credentials it holds: not the final head either. (A second one, after the
// answer, is final: the end of the transfer or its first body byte marks it.)
bool WillBeAnswered(const ResponseHead& head, bool server, bool proxy) {
    const int status = head.StatusCode();
    return (status == 401 && server && head.Header("WWW-Authenticate").has_value()) ||
           (status == 407 && proxy && head.Header("Proxy-Authenticate").has_value());
}

}  // namespace

HttpRequest::HttpRequest(InternetSession& session, std::string url, RequestOptions options)
    : session_(session),
      url_(std::move(url)),
      displayUrl_(WithoutCredentials(url_)),
      options_(std::move(options)),
      share_(options_.share != nullptr ? options_.share : session.Options().share),
      lookup_(share_, session.Route()),
      errorBuffer_(CURL_ERROR_SIZE + 1, '\0') {
    EnsureCurlInitialized();
    // Credentials in the URL are sent apart, under the same rules as
    // SetCredentials, and the address goes out without them.
    if (UrlCredentials(url_, userName_, password_)) {
        url_ = displayUrl_;
    }
    easy_ = curl_easy_init();
    if (share_ != nullptr) {
        origin_ = OriginOf(url_);
        multi_ = share_->TakeDriver(origin_);
    }
    if (multi_ == nullptr) {
        multi_ = curl_multi_init();
    }
    if (easy_ == nullptr || multi_ == nullptr) {
        curl_easy_cleanup(easy_);
        curl_multi_cleanup(multi_);
        throw std::runtime_error("libcurl could not create a request for " + displayUrl_);
    }
    Configure();
    session_.Register(this);
}

HttpRequest::~HttpRequest() {
    // Unregister first: the session may be aborting this request right now.
    session_.Unregister(this);
    if (attached_) {
        curl_multi_remove_handle(multi_, easy_);
    }
    curl_easy_cleanup(easy_);
    if (share_ != nullptr) {
        // With the connection that it keeps, if the server allowed that.
        share_->ReturnDriver(origin_, multi_);
    } else {
        curl_multi_cleanup(multi_);
    }
    curl_slist_free_all(static_cast<curl_slist*>(headerList_));
}

void HttpRequest::Configure() {
    CURL* easy = easy_;
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_.data());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(
        easy, CURLOPT_HTTP_VERSION,
        options_.version == HttpVersion::Http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    if (options_.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (options_.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, options_.method.c_str());
    }
    const std::string& agent = session_.Options().agent;
    if (!agent.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    }
    if (const std::string referer = RefererValue(options_.referrer); !referer.empty()) {
        curl_easy_setopt(easy, CURLOPT_REFERER, referer.c_str());
    }
    curl_slist* list = nullptr;
    for (const std::string& header : options_.headers) {
        list = curl_slist_append(list, header.c_str());
    }
    headerList_ = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeout.count()));
    ConfigureProxy();
    const std::string caFile =
        session_.Options().caFile.empty() ? CaFile() : session_.Options().caFile;
    if (!caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, caFile.c_str());
    }
    if (options_.cookies != nullptr) {
        curl_easy_setopt(easy, CURLOPT_SHARE, options_.cookies->Handle());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing to load
    }
    if (share_ != nullptr) {
        share_->Attach(easy, options_.cookies == nullptr);
        lookup_.Install(easy);
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void HttpRequest::ConfigureProxy() {
    CURL* easy = easy_;
    switch (session_.Options().proxyMode) {
        case ProxyMode::Direct:
            // An empty proxy text makes libcurl ignore the environment too.
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
            break;
        case ProxyMode::UseProxy:
            curl_easy_setopt(easy, CURLOPT_PROXY, session_.Options().proxy.c_str());
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "");  // every address, no_proxy ignored
            break;
        case ProxyMode::Preconfigured:
            break;  // libcurl reads http_proxy, https_proxy and no_proxy itself
    }
    // Only the final server's head is wanted, not the proxy's tunnel answer.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void HttpRequest::SetCredentials(std::string userName, std::string password) {
    userName_ = std::move(userName);
    password_ = std::move(password);
}

void HttpRequest::SetProxyCredentials(std::string userName, std::string password) {
    proxyUserName_ = std::move(userName);
    proxyPassword_ = std::move(password);
}

void HttpRequest::ApplyCredentials() {
    CURL* easy = easy_;
    const bool server = !userName_.empty() || !password_.empty();
    curl_easy_setopt(easy, CURLOPT_USERNAME, server ? userName_.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PASSWORD, server ? password_.c_str() : nullptr);
    // With more than one scheme allowed, libcurl asks without credentials
    // first and answers the challenge within the same Send.
    const auto schemes = static_cast<unsigned long>(
        options_.credentialUse == CredentialUse::AnswerChallenge ? CURLAUTH_BASIC | CURLAUTH_DIGEST
                                                                 : CURLAUTH_BASIC);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, schemes);
    const bool proxy = !proxyUserName_.empty() || !proxyPassword_.empty();
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy ? proxyUserName_.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy ? proxyPassword_.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, schemes);
}

void HttpRequest::ResetResponse() {
    head_.Clear();
    headComplete_ = false;
    done_ = false;
    result_ = CURLE_OK;
    connectStatus_ = 0;
    buffer_.clear();
    readPos_ = 0;
    paused_ = false;
    errorBuffer_[0] = '\0';
}

bool HttpRequest::Send() {
    if (error_ != RequestError::None) {
        return false;
    }
    if (attached_) {
        curl_multi_remove_handle(multi_, easy_);
        attached_ = false;
    }
    ResetResponse();
    ApplyCredentials();
    if (!WaitForLookup()) {
        return false;
    }
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        return Fail(RequestError::Failed, "Could not start the request for " + displayUrl_);
    }
    attached_ = true;
    if (!Drive([this] { return headComplete_; })) {
        return false;
    }
    if (!headComplete_) {
        return FailWithTransferError();
    }
    return true;
}

int HttpRequest::StatusCode() const {
    if (connectStatus_ != 0) {
        return connectStatus_;
    }
    return head_.StatusCode();
}

std::string HttpRequest::EffectiveUrl() const {
    char* url = nullptr;
    if (easy_ == nullptr || curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK ||
        url == nullptr) {
        return url_;
    }
    return url;
}

bool HttpRequest::QueryDataAvailable(std::size_t& available) {
    available = 0;
    if (error_ != RequestError::None || !attached_) {
        return error_ == RequestError::None ? Fail(RequestError::Failed, "Nothing was sent")
                                            : false;
    }
    if (!Drive([this] { return Buffered() > 0; })) {
        return false;
    }
    if (Buffered() > 0) {
        available = Buffered();
        return true;
    }
    return result_ == CURLE_OK ? true : FailWithTransferError();
}

bool HttpRequest::Read(char* buffer, std::size_t size, std::size_t& bytesRead) {
    bytesRead = 0;
    std::size_t available = 0;
    if (!QueryDataAvailable(available)) {
        return false;
    }
    bytesRead = std::min(size, available);
    std::memcpy(buffer, buffer_.data() + readPos_, bytesRead);
    readPos_ += bytesRead;
    if (readPos_ == buffer_.size()) {
        buffer_.clear();
        readPos_ = 0;
    } else if (readPos_ > kBufferLimit / 2) {
        buffer_.erase(0, readPos_);
        readPos_ = 0;
    }
    if (paused_ && Buffered() < kBufferLimit) {
        // Cleared first: resuming may deliver data, and pause again, at once.
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    return true;
}

void HttpRequest::Abort() {
    aborted_.store(true);
    curl_multi_wakeup(multi_);
}

bool HttpRequest::Stopped() const {
    return aborted_.load() || session_.Aborted();
}

// A host name that failed earlier in the share fails at once; one that
// another transfer is resolving for the first time is waited for.
bool HttpRequest::WaitForLookup() {
    if (share_ == nullptr) {
        return true;
    }
    const std::string host = HostOf(url_);
    switch (lookup_.Begin(host, options_.deadline, [this] { return Stopped(); })) {
        case LookupTurn::Failed:
            return Fail(RequestError::Failed, "Could not fetch " + displayUrl_ +
                                                  ": Could not resolve host: " + host +
                                                  " (it failed before in this search)");
        case LookupTurn::Stopped:
            if (Stopped()) {
                return Fail(RequestError::Aborted,
                            "The request for " + displayUrl_ + " was aborted");
            }
            return Fail(RequestError::TimedOut, "The request for " + displayUrl_ + " timed out");
        case LookupTurn::Go:
        case LookupTurn::Probe:
            break;
    }
    return true;
}

bool HttpRequest::Drive(const std::function<bool()>& enough) {
    for (;;) {
        if (enough() || done_) {
            return true;
        }
        if (Stopped()) {
            return Fail(RequestError::Aborted, "The request for " + displayUrl_ + " was aborted");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= options_.deadline) {
            return Fail(RequestError::TimedOut, "The request for " + displayUrl_ + " timed out");
        }
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi_, &running);
        if (code != CURLM_OK) {
            return Fail(RequestError::Failed,
                        "The request for " + displayUrl_ + " failed: " + curl_multi_strerror(code));
        }
        CollectFinished();
        if (enough() || done_) {
            continue;
        }
        long waitMs = kMaxPollMs;
        if (options_.deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(options_.deadline - now)
                    .count() +
                1;
            waitMs = std::clamp<long>(static_cast<long>(left), 0, kMaxPollMs);
        }
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
}

void HttpRequest::CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != easy_) {
            continue;
        }
        done_ = true;
        result_ = message->data.result;
        if (share_ != nullptr) {
            char* effective = nullptr;
            curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
            lookup_.Finish(result_, effective != nullptr ? effective : url_);
        }
        long connectCode = 0;
        curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (result_ != CURLE_OK && connectCode == 407) {
            // The proxy refused the tunnel for want of credentials: an
            // answer like any other 407, with an empty body.
            connectStatus_ = 407;
            result_ = CURLE_OK;
            headComplete_ = true;
        } else if (result_ == CURLE_OK) {
            headComplete_ = true;
        }
    }
}

bool HttpRequest::FailWithTransferError() {
    const auto code = static_cast<CURLcode>(result_);
    std::string detail = errorBuffer_[0] != '\0' ? std::string(errorBuffer_.data())
                                                 : std::string(curl_easy_strerror(code));
    const RequestError kind =
        code == CURLE_OPERATION_TIMEDOUT ? RequestError::TimedOut : RequestError::Failed;
    return Fail(kind, "Could not fetch " + displayUrl_ + ": " + detail);
}

bool HttpRequest::Fail(RequestError error, std::string text) {
    if (error_ == RequestError::None) {
        error_ = error;
        errorText_ = std::move(text);
    }
    // Nothing more is sent or read for this request.
    if (attached_) {
        curl_multi_remove_handle(multi_, easy_);
        attached_ = false;
    }
    return false;
}

std::size_t HttpRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<HttpRequest*>(self);
    const std::size_t length = size * count;
    // Trailers after the body are not part of the head.
    if (request->headComplete_) {
        return length;
    }
    if (request->head_.AddLine(std::string(data, length))) {
        const int status = request->head_.StatusCode();
        const bool answered =
            request->options_.credentialUse == CredentialUse::AnswerChallenge &&
            WillBeAnswered(request->head_, request->HasCredentials(),
                           !request->proxyUserName_.empty() || !request->proxyPassword_.empty());
        if (status >= 200 && !answered &&
            !WillBeFollowed(request->head_, request->options_.followRedirects)) {
            request->headComplete_ = true;
        }
    }
    return length;
}

std::size_t HttpRequest::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<HttpRequest*>(self);
    const std::size_t length = size * count;
    // Body bytes come only for the response that is kept.
    request->headComplete_ = true;
    if (request->Buffered() >= kBufferLimit) {
        request->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    request->buffer_.append(data, length);
    return length;
}

}  // namespace korvel::platform
