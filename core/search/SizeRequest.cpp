#include "core/search/SizeRequest.h"

#include <algorithm>
#include <charconv>

#include "platform/AsciiText.h"
#include "platform/HttpRequest.h"
#include "platform/UrlParts.h"
#include "platform/pictures/PictureSize.h"
#include "scanner/UrlMasking.h"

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

// What one hop of a question brought back.
struct SizeRequest::Hop {
    std::string error;  // why it failed, or the status it answered with
    bool aborted = false;
    std::optional<std::int64_t> length;
    std::string contentType;
    std::optional<std::string> location, etag, lastModified;
    std::uint32_t width = 0, height = 0;
};

namespace {

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header line that carries a secret of the first server's: not sent on to
// another, as libcurl does when it follows a redirect itself.
bool IsServerSecret(const std::string& line) {
    const std::string name = platform::AsciiLowerCase(line.substr(0, line.find(':')));
    return name == "authorization" || name == "cookie";
}

// "404 Not Found" from the status line of `rawHeaders`: the code, and the
// reason phrase when it is plain printable text.
std::string StatusText(int status, const std::string& rawHeaders) {
    std::string text = std::to_string(status);
    const std::string line = rawHeaders.substr(0, rawHeaders.find("\r\n"));
    const auto code = line.find(' ');
    const auto phrase = code == std::string::npos ? code : line.find(' ', code + 1);
    if (phrase == std::string::npos) {
        return text;
    }
    const std::string reason = line.substr(phrase + 1);
    for (const char c : reason) {
        if (c < 0x20 || c > 0x7E) {
            return text;
        }
    }
    return reason.empty() || reason.size() > 64 ? text : text + " " + reason;
}

// The total length of a "bytes 0-65535/1234567" Content-Range; nothing
// when it is "*" or cannot be read.
std::optional<std::int64_t> RangeTotal(const std::string& contentRange) {
    const auto slash = contentRange.rfind('/');
    if (contentRange.rfind("bytes ", 0) != 0 || slash == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view total =
        platform::TrimBlanks(std::string_view(contentRange).substr(slash + 1));
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(total.data(), total.data() + total.size(), value);
    if (error != std::errc() || end != total.data() + total.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Reads the answer's body until the picture's header tells its width and
// height, the header proves unreadable, or kHeaderBytes are in: a server
// that ignores the range is left there, with the rest of its file unread.
void ReadDimensions(platform::HttpRequest& request, std::uint32_t& width, std::uint32_t& height) {
    std::string bytes;
    char buffer[8192];
    while (bytes.size() < SizeRequest::kHeaderBytes) {
        std::size_t got = 0;
        const std::size_t room = std::min(sizeof buffer, SizeRequest::kHeaderBytes - bytes.size());
        if (!request.Read(buffer, room, got) || got == 0) {
            return;
        }
        bytes.append(buffer, got);
        const platform::PictureSize size = platform::ReadPictureSize(bytes);
        if (size.read == platform::HeaderRead::found) {
            width = size.width;
            height = size.height;
            return;
        }
        if (size.read == platform::HeaderRead::unreadable) {
            return;
        }
    }
}

bool IsHttp(const std::string& url) {
    const std::string scheme = platform::SplitUrl(url).scheme;
    return scheme == "http" || scheme == "https";
}

}  // namespace

platform::ExchangeAnswer SizeRequest::Send(platform::InternetSession& session,
                                           const std::string& url, const std::string& asked,
                                           const SizeRequestSettings& settings,
                                           platform::CookieJar* cookies,
                                           const std::function<bool()>& abandoned, Hop& hop) {
    const platform::RequestContext& context = settings.context;
    const bool firstServer = platform::UrlOrigin(url) == platform::UrlOrigin(asked);
    platform::RequestOptions options;
    options.method = settings.readDimensions ? "GET" : "HEAD";
    options.version = platform::HttpVersion::Http11;
    options.headers = {"Accept: text/html, */*"};
    if (settings.readDimensions) {
        options.headers.push_back("Range: bytes=0-" + std::to_string(kHeaderBytes - 1));
    }
    if (!context.agent.empty()) {
        options.headers.push_back("User-Agent: " + context.agent);
    }
    for (const auto& line : context.headers) {
        if (firstServer || !IsServerSecret(line)) {
            options.headers.push_back(line);
        }
    }
    // Each hop is a request of its own, under the search's rules.
    options.followRedirects = false;
    options.cookies = cookies;
    options.deadline = std::chrono::steady_clock::now() + timeout_;
    options.share = context.share.get();
    // Credentials only where they belong, and only when the server asks.
    options.credentialUse = platform::CredentialUse::AnswerChallenge;
    platform::HttpRequest request(session, url, options);
    // A user name and password in the address are its server's own; the
    // search's go to the start address's server alone.
    if (!request.HasCredentials() && platform::CredentialsGoTo(url, context.credentialsOrigin)) {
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
    // The first bytes are read while the request is registered, so that
    // AbortRunning stops a server that trickles them too.
    std::uint32_t width = 0, height = 0;
    if (sent && settings.readDimensions && request.StatusCode() >= 200 &&
        request.StatusCode() <= 299) {
        ReadDimensions(request, width, height);
    }
    {
        std::lock_guard lock(runningMutex_);
        running_.erase(&request);
    }
    hop = Hop{};
    platform::ExchangeAnswer answer;
    if (!sent) {
        hop.error = request.ErrorText();
        hop.aborted = request.Error() == platform::RequestError::Aborted;
        return answer;
    }
    answer.answered = true;
    answer.status = request.StatusCode();
    answer.retryAfter = request.Header("Retry-After");
    hop.length = request.ContentLength();
    if (answer.status == 206) {
        const auto range = request.Header("Content-Range");
        hop.length = range ? RangeTotal(*range) : std::nullopt;
    }
    hop.contentType = request.ContentType().value_or("");
    hop.location = request.Header("Location");
    hop.etag = request.Header("ETag");
    hop.lastModified = request.Header("Last-Modified");
    hop.width = width;
    hop.height = height;
    // The shown address leaves out a user name and password.
    hop.error =
        request.DisplayUrl() + ": HTTP status " + StatusText(answer.status, request.RawHeaders());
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
    const auto unasked = [](std::string error) {
        SizeAnswer answer;
        answer.sizeText = "0";
        answer.error = std::move(error);
        return answer;
    };
    const auto failed = [&unasked](std::string error) {
        SizeAnswer answer = unasked(std::move(error));
        answer.failed = true;
        return answer;
    };
    // The reasons name the address asked, without its password, and the
    // hop that went wrong.
    const std::string shown = scanner::MaskUrlPasswords(url);
    if (!IsHttp(url)) {
        return unasked(shown + ": only http and https addresses are asked for their size");
    }
    // Without the search's policy the cookies are the client's own.
    platform::PoliteExchange exchange(settings.context.policy, {}, &cookies_);
    platform::InternetSession session(SessionFor(settings.context));
    std::string hopUrl = url;
    std::vector<std::string> passed;  // the addresses that redirected, in order
    const auto where = [&] { return passed.empty() ? "" : shown + ", redirected to "; };
    for (;;) {
        Hop hop;
        int status = 0;
        const auto outcome = exchange.Run(hopUrl, session, stopped, [&](int) {
            platform::ExchangeAnswer answer =
                Send(session, hopUrl, url, settings, exchange.Cookies(), abandoned, hop);
            status = answer.status;
            return answer;
        });
        switch (outcome) {
            case platform::ExchangeOutcome::RobotsRefused:
                return failed(where() + scanner::MaskUrlPasswords(hopUrl) +
                              ": robots.txt does not allow it");
            case platform::ExchangeOutcome::Stopped:
                return unasked(shown + ": stopped while waiting for the server's turn");
            case platform::ExchangeOutcome::Answered:
                break;
            default:
                if (hop.aborted || stopped()) {
                    return unasked(where() + hop.error);
                }
                return failed(where() + hop.error);
        }
        if (IsRedirect(status) && hop.location) {
            const std::string next = platform::ResolveUrl(hopUrl, *hop.location);
            if (next.empty() || !IsHttp(next)) {
                return failed(where() + hop.error + " to \"" +
                              scanner::MaskUrlPasswords(*hop.location) +
                              "\", which is no http or https address");
            }
            passed.push_back(hopUrl);
            // Once back at an address is a server setting a cookie and
            // asking again; twice is a loop that would never end.
            if (std::count(passed.begin(), passed.end(), next) >= 2) {
                return failed(shown + ": the redirects go round in a loop (back to " +
                              scanner::MaskUrlPasswords(next) + ")");
            }
            if (static_cast<int>(passed.size()) > kMaxRedirects) {
                return failed(shown + ": redirected more than " + std::to_string(kMaxRedirects) +
                              " times (the last to " + scanner::MaskUrlPasswords(next) + ")");
            }
            hopUrl = next;
            continue;
        }
        if (status < 200 || status > 299) {
            // A server that takes no HEAD may still send the picture; one
            // that finds no first bytes to send has an empty file.
            return status == 405 || status == 501 || (settings.readDimensions && status == 416)
                       ? unasked(where() + hop.error)
                       : failed(where() + hop.error);
        }
        SizeAnswer answer;
        answer.sizeText = hop.length ? std::to_string(*hop.length) : "-1";
        answer.contentType = hop.contentType;
        answer.remote = downloadbar::FileProvenance{hopUrl, hop.etag.value_or(""),
                                                    hop.lastModified.value_or(""), hop.length};
        answer.width = hop.width;
        answer.height = hop.height;
        return answer;
    }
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
