#include "downloadbar/HttpDownload.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/InternetSession.h"
#include "platform/TlsConfig.h"

namespace korvel::downloadbar {

using platform::ReceiveStatus;

HttpDownload::HttpDownload(HttpDownloadSettings settings, const std::atomic<bool>& stop,
                           TransferReport report, KeptConnections& kept)
    : settings_(std::move(settings)),
      exchange_(settings_.bar.Context.policy, {}),
      stop_(stop),
      report_(std::move(report)),
      kept_(kept),
      connection_(std::make_unique<platform::TcpConnection>()) {
    connection_->SetCancelFlag(&stop_);
}

void HttpDownload::DropConnection() {
    connection_->Close();
    keep_ = false;
}

bool HttpDownload::Fail(const std::string& reason) {
    if (error_.empty()) {
        error_ = reason;
    }
    return false;
}

namespace {

// A validator that can go into a request line as it stands.
bool Printable(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            return false;
        }
    }
    return !text.empty();
}

// If-Range takes a strong ETag or a date; a weak ETag cannot be used.
std::string IfRangeValidator(const FileProvenance& record) {
    if (Printable(record.etag) && record.etag.rfind("W/", 0) != 0) {
        return record.etag;
    }
    return Printable(record.lastModified) ? record.lastModified : "";
}

}  // namespace

bool HttpDownload::Run() {
    std::string error;
    const auto target = ParseHttpAddress(settings_.address, settings_.bar.HttpServerPort, error);
    if (!target) {
        return Fail(error);
    }
    target_ = *target;
    const platform::ProxySettings& proxy = Context().proxy;
    platform::SessionOptions robots;
    robots.agent = Context().agent.empty() ? std::string(kBarAgent) : Context().agent;
    robots.proxyMode =
        settings_.bar.HttpIsProxy ? platform::ProxyMode::UseProxy : platform::ProxyMode::Direct;
    robots.proxy = ProxyHostPart(proxy.host) + ":" + std::to_string(proxy.port);
    robotsSession_ = std::make_unique<platform::InternetSession>(std::move(robots));
    // A TLS download goes through a proxy's tunnel and is asked for directly.
    route_.viaProxy = settings_.bar.HttpIsProxy && !target_.tls;
    route_.proxy = proxy;
    if (!file_.OpenForAppend(settings_.localFile)) {
        return Fail(file_.Error());
    }
    offset_ = file_.Size();
    if (offset_ == 0 && !WrittenFor(settings_.localFile, settings_.address)) {
        // Claimed at once, so that a run killed before the body starts
        // leaves an empty file known to be this address's, not a stranger's.
        WriteProvenance(settings_.localFile, {settings_.address, "", "", std::nullopt});
    }
    LoadOrigin();
    bool done = Transfer();
    if (!file_.Close()) {
        done = Fail(file_.Error());
    }
    if (keep_ && connection_->IsOpen()) {
        kept_.Keep(peer_, std::move(connection_));
        connection_ = std::make_unique<platform::TcpConnection>();
    } else {
        connection_->Close();
    }
    file_.RemoveIfEmpty();
    struct stat info {};
    if (::lstat(settings_.localFile.c_str(), &info) != 0) {
        RemoveProvenance(settings_.localFile);  // no side file outlives its file
    }
    return done;
}

void HttpDownload::LoadOrigin() {
    if (offset_ == 0) {
        return;
    }
    auto record = ReadProvenance(settings_.localFile);
    // A record of another address says nothing about this one's versions.
    if (record && record->url == settings_.address) {
        origin_ = std::move(record);
        ifRange_ = IfRangeValidator(*origin_);
    }
}

bool HttpDownload::OpenConnection() {
    platform::TcpConnection::Options options;
    options.tls = target_.tls;
    options.share = Context().share.get();
    std::string host = target_.host;
    std::uint16_t port = target_.port;
    if (settings_.bar.HttpIsProxy) {
        const platform::ProxySettings& proxy = Context().proxy;
        const std::string proxyHost = ProxyHostPart(proxy.host);
        if (proxyHost.empty() || proxy.port <= 0 || proxy.port > 65535) {
            return Fail("the proxy \"" + proxy.host + "\" port " + std::to_string(proxy.port) +
                        " is not usable");
        }
        if (target_.tls) {
            options.tunnelProxyHost = proxyHost;
            options.tunnelProxyPort = static_cast<std::uint16_t>(proxy.port);
            options.tunnelProxyUser = proxy.user;
            options.tunnelProxyPassword = proxy.password;
        } else {
            host = proxyHost;
            port = static_cast<std::uint16_t>(proxy.port);
        }
    }
    std::string peer = (options.tls ? "https://" : "http://") + host + ":" + std::to_string(port);
    if (!options.tunnelProxyHost.empty()) {
        peer += " via " + options.tunnelProxyHost + ":" + std::to_string(options.tunnelProxyPort) +
                " as " + options.tunnelProxyUser + ":" + options.tunnelProxyPassword;
    }
    if (options.tls) {
        peer += " trusting " + platform::CaFile();
    }
    // Quiet: nothing arrived on it since its last answer, not even its end.
    const auto quiet = [](platform::TcpConnection& connection) {
        return connection.IsOpen() &&
               connection.WaitForData(std::chrono::milliseconds(0)) == ReceiveStatus::TimedOut;
    };
    if (!(keep_ && peer == peer_ && quiet(*connection_))) {
        connection_->Close();
        auto kept = kept_.Take(peer);
        if (kept) {
            kept->SetCancelFlag(&stop_);
            connection_ = std::move(kept);
        }
    }
    keep_ = false;
    peer_ = peer;
    reused_ = quiet(*connection_);
    if (reused_) {
        return true;
    }
    if (!connection_->Connect(host, port, options)) {
        return Fail(stop_.load() ? "the download of " + settings_.address + " was stopped"
                                 : connection_->LastError());
    }
    return true;
}

bool HttpDownload::SendRequest(const std::string& request, const char* what) {
    for (;;) {
        if (!OpenConnection()) {
            return false;
        }
        const bool sent = connection_->Send(request);
        if (!reused_) {
            return sent || Fail(std::string(what) + " " + settings_.address + ": " +
                                connection_->LastError());
        }
        const ReceiveStatus first =
            sent ? connection_->WaitForData(settings_.bar.ReadTimeout) : ReceiveStatus::Failed;
        if (first != ReceiveStatus::Closed && first != ReceiveStatus::Failed) {
            // Data, or a time-out or stop that reading the head reports.
            return true;
        }
        // The server closed the kept connection before answering: a new one.
        DropConnection();
    }
}

bool HttpDownload::Exchange(const std::string& request, HttpResponseHead& head, const char* what) {
    if (!SendRequest(request, what)) {
        return false;
    }
    const bool reused = reused_;
    answerKeeps_ = false;
    std::string error;
    const ReceiveStatus status =
        ReadResponseHead(*connection_, settings_.bar.ReadTimeout, head, error);
    if (status == ReceiveStatus::Cancelled) {
        return Fail("the download of " + settings_.address + " was stopped");
    }
    if (status != ReceiveStatus::Data) {
        return Fail(std::string(what) + " " + settings_.address + ": " + error);
    }
    // What a kept connection brought is no answer at all: ask on a new one.
    if (reused && head.Status() == 0) {
        DropConnection();
        head = HttpResponseHead();
        return Exchange(request, head, what);
    }
    // A proxy is spoken to in its own older form; its connections are not kept.
    answerKeeps_ = !route_.viaProxy && head.KeepsConnection();
    answerLength_ = head.ContentLength();
    return true;
}

std::string HttpDownload::CookieUrl() const {
    return (target_.tls ? "https://" : "http://") + target_.authority + "/" + target_.path;
}

std::string HttpDownload::Cookie() const {
    const platform::CookieJar* cookies = exchange_.Cookies();
    return cookies != nullptr ? cookies->HeaderFor(CookieUrl()) : std::string();
}

bool HttpDownload::AskPolitely(const std::function<std::string()>& request, HttpResponseHead& head,
                               const char* what) {
    const auto outcome = exchange_.Run(
        settings_.address, *robotsSession_, [this] { return stop_.load(); },
        [&](int attempt) {
            platform::ExchangeAnswer answer;
            // The answer that asked for a pause was not read to its end.
            if (attempt > 0) {
                DropConnection();
            }
            head = HttpResponseHead();
            if (!Exchange(request(), head, what)) {
                return answer;
            }
            answer.answered = true;
            answer.status = head.Status();
            answer.retryAfter = head.RetryAfter();
            // The bar reads its answers itself: their cookies go to the store here.
            answer.setCookies = head.SetCookies();
            answer.cookieUrl = CookieUrl();
            return answer;
        });
    switch (outcome) {
        case platform::ExchangeOutcome::Answered:
            return true;
        case platform::ExchangeOutcome::RobotsRefused:
            return Fail(settings_.address + ": robots.txt does not allow it");
        case platform::ExchangeOutcome::Stopped:
            return Fail("the download of " + settings_.address + " was stopped");
        default:
            return false;
    }
}

bool HttpDownload::Transfer() {
    HttpResponseHead head;
    if (!AskPolitely([this] { return BuildHeadRequest(target_, route_, Context(), Cookie()); },
                     head, "HEAD")) {
        return false;
    }
    // A HEAD answer has no body: its head read, the connection may carry the GET.
    keep_ = answerKeeps_;
    // A file already whole by its record is not fetched again.
    if (AlreadyWhole(head)) {
        return true;
    }
    // A HEAD that fails or tells no length leaves the GET's own length.
    const auto headLength = UsableHeadLength(head);
    HttpResponseHead answer;
    BodyPlan plan;
    if (!AskForBody(head, answer, plan)) {
        return false;
    }
    if (plan.restart && !RestartFile()) {
        return false;
    }
    RecordOrigin(head, answer, plan);
    return plan.complete || ReceiveBody(plan, headLength);
}

bool HttpDownload::AskForBody(const HttpResponseHead& head, HttpResponseHead& answer,
                              BodyPlan& plan) {
    const std::string what = "GET " + settings_.address + ": ";
    // A second GET, for the whole file, only when the first answer turns
    // out to be of another version than the part already held.
    for (int attempt = 0; attempt < 2; ++attempt) {
        answer = HttpResponseHead();
        if (!AskPolitely(
                [this] {
                    return BuildGetRequest(target_, route_, offset_, ifRange_, Context(), Cookie());
                },
                answer, "GET")) {
            return false;
        }
        BodyQuestion question;
        question.offset = offset_;
        question.sentIfRange = !ifRange_.empty();
        question.headLength = UsableHeadLength(head);
        question.refuseHtml = settings_.bar.RefuseHtmlAnswers;
        question.addressIsPage = AddressNamesPage(target_.path);
        plan = PlanBody(answer, question);
        // A server that ignores ranges sends the whole file again: when the
        // record shows it is already here, its body is not read.
        if (attempt == 0 && answer.Status() == 200 && offset_ > 0 &&
            !(question.refuseHtml && !question.addressIsPage &&
              answer.MediaType() == "text/html") &&
            AlreadyWhole(answer)) {
            plan = BodyPlan();
            plan.complete = true;
            return true;
        }
        if (!plan.failure.empty()) {
            return Fail(what + plan.failure);
        }
        if (attempt > 0 || !ChangedSinceRecord(answer, plan)) {
            return true;
        }
        if (!RestartFile()) {
            return false;
        }
    }
    return true;
}

// For servers that ignore If-Range: the part's record and the answer name
// different versions (validators or total length).
bool HttpDownload::ChangedSinceRecord(const HttpResponseHead& answer, const BodyPlan& plan) const {
    if (!origin_ || offset_ == 0 || plan.restart || answer.Status() != 206) {
        return false;
    }
    const auto differ = [](const std::string& held, const std::string& sent) {
        return !held.empty() && !sent.empty() && held != sent;
    };
    return differ(origin_->etag, answer.ETag()) ||
           differ(origin_->lastModified, answer.LastModified()) ||
           (origin_->totalLength && plan.fileLength && *origin_->totalLength != *plan.fileLength);
}

bool HttpDownload::AlreadyWhole(const HttpResponseHead& answer) const {
    if (!origin_ || !origin_->totalLength || *origin_->totalLength != offset_ || offset_ <= 0 ||
        answer.Status() < 200 || answer.Status() > 299 || answer.ContentLength() != offset_) {
        return false;
    }
    // The same version: the same validators (a server that sends none,
    // and sent none when the file was written, is taken at its length).
    return origin_->etag == answer.ETag() && origin_->lastModified == answer.LastModified();
}

// The part held is of another version: the file starts again, empty.
bool HttpDownload::RestartFile() {
    file_.Close();
    if (!file_.Create(settings_.localFile)) {
        return Fail(file_.Error());
    }
    offset_ = 0;
    origin_.reset();
    ifRange_.clear();
    return true;
}

void HttpDownload::RecordOrigin(const HttpResponseHead& head, const HttpResponseHead& answer,
                                const BodyPlan& plan) {
    // A complete file answered 416 keeps the record it has.
    if (plan.complete && origin_) {
        return;
    }
    const bool answerHasValidator = !answer.ETag().empty() || !answer.LastModified().empty();
    FileProvenance record;
    record.url = settings_.address;
    record.etag = answerHasValidator ? answer.ETag() : head.ETag();
    record.lastModified = answerHasValidator ? answer.LastModified() : head.LastModified();
    record.totalLength = plan.fileLength;
    if (!Printable(record.etag)) {
        record.etag.clear();
    }
    if (!Printable(record.lastModified)) {
        record.lastModified.clear();
    }
    // The record only serves later runs; a folder that keeps none still
    // gets its file, which is then continued without If-Range.
    WriteProvenance(settings_.localFile, record);
}

bool HttpDownload::ReceiveBody(const BodyPlan& plan, std::optional<std::int64_t> headLength) {
    const auto bodyLength = plan.bodyLength;
    const std::int64_t maximum =
        bodyLength ? *bodyLength
                   : (headLength && *headLength > offset_ ? *headLength - offset_ : 0);
    if (report_.started) {
        report_.started(maximum);
    }
    std::int64_t received = 0;
    while (!bodyLength || received < *bodyLength) {
        if (stop_.load()) {
            return Fail("the download of " + settings_.address + " was stopped");
        }
        // The body is received straight into the file's buffer; never past
        // the announced length, which belongs to no file.
        std::size_t room = 0;
        char* space = file_.Space(room);
        if (space == nullptr) {
            return Fail(file_.Error());
        }
        if (bodyLength) {
            room = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(room), *bodyLength - received));
        }
        // Under a bandwidth limit a block is paid for at once: blocks of a
        // tenth of a second's worth keep the flow and the gauge even.
        const auto& policy = Context().policy;
        const std::int64_t limit = policy ? policy->Bandwidth().BytesPerSecond() : 0;
        if (limit > 0) {
            room =
                std::min(room, static_cast<std::size_t>(std::max<std::int64_t>(4096, limit / 10)));
        }
        std::size_t count = 0;
        const ReceiveStatus status =
            connection_->Receive(space, room, count, settings_.bar.ReadTimeout);
        switch (status) {
            case ReceiveStatus::Data:
                break;
            case ReceiveStatus::Closed:
                // With no length announced, the end of the connection ends the body.
                if (!bodyLength) {
                    return CheckLength(plan, headLength);
                }
                return Fail("GET " + settings_.address +
                            ": the server closed the connection after " + std::to_string(received) +
                            " of " + std::to_string(maximum) + " bytes");
            case ReceiveStatus::TimedOut:
                return Fail("GET " + settings_.address + ": the server sent nothing for " +
                            std::to_string(settings_.bar.ReadTimeout.count()) + " ms");
            case ReceiveStatus::Cancelled:
                return Fail("the download of " + settings_.address + " was stopped");
            case ReceiveStatus::Failed:
                return Fail("GET " + settings_.address + ": " + connection_->LastError());
        }
        if (policy && !policy->Bandwidth().Take(count, [this] { return stop_.load(); })) {
            return Fail("the download of " + settings_.address + " was stopped");
        }
        if (!file_.Commit(count)) {
            return Fail(file_.Error());
        }
        // A short read means the bytes come slower than they are read: they
        // go to the file now, so that a program killed mid-way keeps them.
        if (count < room && !file_.Flush()) {
            return Fail(file_.Error());
        }
        received += static_cast<std::int64_t>(count);
        if (report_.progressed) {
            report_.progressed(received, maximum);
        }
    }
    // The whole message was read, up to its Content-Length and nothing past
    // it: the connection may carry the next request.
    keep_ = answerKeeps_ && answerLength_ == bodyLength;
    return CheckLength(plan, headLength);
}

// Done only when the file holds what the GET announced; without an
// announcement, a usable HEAD length is the least it must hold.
bool HttpDownload::CheckLength(const BodyPlan& plan, std::optional<std::int64_t> headLength) {
    const std::int64_t size = file_.Size();
    const std::string what = "GET " + settings_.address + ": ";
    if (plan.fileLength && size != *plan.fileLength) {
        return Fail(what + "\"" + settings_.localFile + "\" holds " + std::to_string(size) +
                    " bytes, but the file on the server has " + std::to_string(*plan.fileLength));
    }
    if (!plan.fileLength && headLength && size < *headLength) {
        return Fail(what + "the server closed the connection after " + std::to_string(size) +
                    " of " + std::to_string(*headLength) + " bytes");
    }
    return true;
}

}  // namespace korvel::downloadbar
