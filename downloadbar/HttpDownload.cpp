#include "downloadbar/HttpDownload.h"

#include <algorithm>
#include <utility>

#include "platform/InternetSession.h"

namespace korvel::downloadbar {

using platform::ReceiveStatus;

HttpDownload::HttpDownload(HttpDownloadSettings settings, const std::atomic<bool>& stop,
                           TransferReport report)
    : settings_(std::move(settings)), stop_(stop), report_(std::move(report)) {
    connection_.SetCancelFlag(&stop_);
}

bool HttpDownload::Fail(const std::string& reason) {
    if (error_.empty()) {
        error_ = reason;
    }
    return false;
}

bool HttpDownload::Run() {
    std::string error;
    const auto target = ParseHttpAddress(settings_.address, settings_.serverPort, error);
    if (!target) {
        return Fail(error);
    }
    target_ = *target;
    if (settings_.policy) {
        // robots.txt is read the way the bar goes: straight or through its proxy.
        platform::SessionOptions options;
        options.agent = settings_.extras.userAgent.empty() ? std::string(kBarAgent)
                                                           : settings_.extras.userAgent;
        options.proxyMode =
            settings_.useProxy ? platform::ProxyMode::UseProxy : platform::ProxyMode::Direct;
        options.proxy =
            ProxyHostPart(settings_.proxyHost) + ":" + std::to_string(settings_.proxyPort);
        platform::InternetSession robotsSession(std::move(options));
        if (!settings_.policy->RobotsAllow(settings_.address, robotsSession,
                                           [this] { return stop_.load(); })) {
            return Fail(settings_.address + ": robots.txt does not allow it");
        }
    }
    // A TLS download goes through a proxy's tunnel and is asked for directly.
    route_.viaProxy = settings_.useProxy && !target_.tls;
    route_.proxyUser = settings_.proxyUser;
    route_.proxyPassword = settings_.proxyPassword;
    if (!file_.OpenForAppend(settings_.localFile)) {
        return Fail(file_.Error());
    }
    offset_ = file_.Size();
    bool done = Transfer();
    if (!file_.Close()) {
        done = Fail(file_.Error());
    }
    connection_.Close();
    file_.RemoveIfEmpty();
    return done;
}

bool HttpDownload::OpenConnection() {
    platform::TcpConnection::Options options;
    options.tls = target_.tls;
    std::string host = target_.host;
    std::uint16_t port = target_.port;
    if (settings_.useProxy) {
        const std::string proxyHost = ProxyHostPart(settings_.proxyHost);
        if (proxyHost.empty() || settings_.proxyPort <= 0 || settings_.proxyPort > 65535) {
            return Fail("the proxy \"" + settings_.proxyHost + "\" port " +
                        std::to_string(settings_.proxyPort) + " is not usable");
        }
        if (target_.tls) {
            options.tunnelProxyHost = proxyHost;
            options.tunnelProxyPort = static_cast<std::uint16_t>(settings_.proxyPort);
            options.tunnelProxyUser = settings_.proxyUser;
            options.tunnelProxyPassword = settings_.proxyPassword;
        } else {
            host = proxyHost;
            port = static_cast<std::uint16_t>(settings_.proxyPort);
        }
    }
    if (!connection_.Connect(host, port, options)) {
        return Fail(stop_.load() ? "the download of " + settings_.address + " was stopped"
                                 : connection_.LastError());
    }
    return true;
}

bool HttpDownload::Exchange(const std::string& request, HttpResponseHead& head, const char* what) {
    if (!OpenConnection()) {
        return false;
    }
    if (!connection_.Send(request)) {
        return Fail(std::string(what) + " " + settings_.address + ": " + connection_.LastError());
    }
    std::string error;
    const ReceiveStatus status = ReadResponseHead(connection_, settings_.readTimeout, head, error);
    if (status == ReceiveStatus::Cancelled) {
        return Fail("the download of " + settings_.address + " was stopped");
    }
    if (status != ReceiveStatus::Data) {
        return Fail(std::string(what) + " " + settings_.address + ": " + error);
    }
    return true;
}

RequestExtras HttpDownload::Extras() const {
    RequestExtras extras = settings_.extras;
    if (settings_.policy) {
        extras.cookie = settings_.policy->Cookies().HeaderFor(
            (target_.tls ? "https://" : "http://") + target_.authority + "/" + target_.path);
    }
    return extras;
}

bool HttpDownload::PoliteExchange(const std::function<std::string()>& request,
                                  HttpResponseHead& head, const char* what) {
    const auto& policy = settings_.policy;
    const std::string host = platform::HostRateLimiter::HostKey(settings_.address);
    for (int attempt = 0;; ++attempt) {
        if (policy && !policy->Limiter().WaitTurn(host, [this] { return stop_.load(); })) {
            return Fail("the download of " + settings_.address + " was stopped");
        }
        head = HttpResponseHead();
        if (!Exchange(request(), head, what)) {
            return false;
        }
        if (!policy || attempt > 0 ||
            !policy->NoteAnswer(settings_.address, head.Status(), head.RetryAfter())) {
            return true;
        }
        connection_.Close();
    }
}

bool HttpDownload::Transfer() {
    HttpResponseHead head;
    if (!PoliteExchange([this] { return BuildHeadRequest(target_, route_, Extras()); }, head,
                        "HEAD")) {
        return false;
    }
    if (head.LengthMalformed()) {
        return Fail("HEAD " + settings_.address + ": the Content-Length is not a number");
    }
    const auto headLength = head.ContentLength();

    // The HEAD connection is not reused: the GET gets one of its own.
    connection_.Close();
    HttpResponseHead answer;
    if (!PoliteExchange([this] { return BuildGetRequest(target_, route_, offset_, Extras()); },
                        answer, "GET")) {
        return false;
    }
    bool complete = false;
    if (!AcceptAnswer(answer, headLength, complete)) {
        return false;
    }
    return complete || ReceiveBody(headLength, answer.ContentLength());
}

bool HttpDownload::AcceptAnswer(const HttpResponseHead& answer,
                                std::optional<std::int64_t> headLength, bool& complete) {
    const std::string what = "GET " + settings_.address + ": ";
    if (answer.LengthMalformed()) {
        return Fail(what + "the Content-Length is not a number");
    }
    if (answer.HasTransferCoding()) {
        return Fail(what + "the body comes with a transfer coding, which is not stored");
    }
    if (answer.HasContentRange()) {
        const auto& range = answer.ContentRange();
        if (answer.Status() == 416) {
            // Nothing more to send: done only when the file already holds it all.
            complete =
                (headLength && offset_ >= *headLength) || (range.total && offset_ >= *range.total);
            return complete || Fail(what + "the server cannot send the file from byte " +
                                    std::to_string(offset_) + " (status 416)");
        }
        if (range.first && *range.first != offset_) {
            return Fail(what + "the server sent the file from byte " +
                        std::to_string(*range.first) + " instead of byte " +
                        std::to_string(offset_));
        }
        return true;
    }
    // Without a range only a whole file asked for from its start is usable.
    if (answer.Status() == 200 && offset_ == 0) {
        return true;
    }
    if (answer.Status() == 200) {
        return Fail(what + "the server does not resume downloads; the " + std::to_string(offset_) +
                    " bytes already in \"" + settings_.localFile + "\" are kept");
    }
    return Fail(what + "the server answered with status " + std::to_string(answer.Status()));
}

bool HttpDownload::ReceiveBody(std::optional<std::int64_t> headLength,
                               std::optional<std::int64_t> getLength) {
    const std::int64_t maximum =
        getLength ? *getLength : (headLength && *headLength > offset_ ? *headLength - offset_ : 0);
    if (report_.started) {
        report_.started(maximum);
    }
    std::int64_t received = 0;
    char block[4096];
    for (;;) {
        if (stop_.load()) {
            return Fail("the download of " + settings_.address + " was stopped");
        }
        if (headLength && file_.Size() >= *headLength) {
            return true;
        }
        if (getLength && received >= *getLength) {
            return true;
        }
        std::size_t count = 0;
        const ReceiveStatus status =
            connection_.Receive(block, sizeof block, count, settings_.readTimeout);
        switch (status) {
            case ReceiveStatus::Data:
                break;
            case ReceiveStatus::Closed:
                // With no length announced, the end of the connection ends the file.
                if (!headLength && !getLength) {
                    return true;
                }
                return Fail("GET " + settings_.address +
                            ": the server closed the connection after " + std::to_string(received) +
                            " of " + std::to_string(maximum) + " bytes");
            case ReceiveStatus::TimedOut:
                return Fail("GET " + settings_.address + ": the server sent nothing for " +
                            std::to_string(settings_.readTimeout.count()) + " ms");
            case ReceiveStatus::Cancelled:
                return Fail("the download of " + settings_.address + " was stopped");
            case ReceiveStatus::Failed:
                return Fail("GET " + settings_.address + ": " + connection_.LastError());
        }
        if (settings_.policy &&
            !settings_.policy->Bandwidth().Take(count, [this] { return stop_.load(); })) {
            return Fail("the download of " + settings_.address + " was stopped");
        }
        // Bytes beyond the announced length are not part of the file.
        if (getLength) {
            count = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(count), *getLength - received));
        }
        if (!file_.Append(block, count)) {
            return Fail(file_.Error());
        }
        received += static_cast<std::int64_t>(count);
        if (report_.progressed) {
            report_.progressed(received, maximum);
        }
    }
}

}  // namespace korvel::downloadbar
