#include "downloadbar/HttpDownload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "downloadbar/EnvironmentProxy.h"
#include "downloadbar/RateWatch.h"
#include "downloadbar/RedirectTarget.h"
#include "downloadbar/ServerCredentials.h"
#include "downloadbar/ServerTime.h"
#include "platform/AsciiText.h"
#include "platform/InternetSession.h"
#include "platform/TlsConfig.h"
#include "platform/UrlParts.h"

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

HttpDownload::~HttpDownload() = default;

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

// Two validators name different versions: both known, and not the same.
bool Differ(const std::string& held, const std::string& sent) {
    return !held.empty() && !sent.empty() && held != sent;
}

// The address whose bytes a record's file holds: where its redirects ended.
const std::string& RecordedFinal(const FileProvenance& record) {
    return record.finalUrl.empty() ? record.url : record.finalUrl;
}

// What the search's size request learned, in the form of a HEAD answer, so
// that the download judges the file as it would after its own HEAD.
HttpResponseHead HeadOfRecord(const FileProvenance& remote) {
    HttpResponseHead head;
    head.AddLine("HTTP/1.1 200 OK\r\n");
    if (Printable(remote.etag)) {
        head.AddLine("ETag: " + remote.etag + "\r\n");
    }
    if (Printable(remote.lastModified)) {
        head.AddLine("Last-Modified: " + remote.lastModified + "\r\n");
    }
    if (remote.totalLength) {
        head.AddLine("Content-Length: " + std::to_string(*remote.totalLength) + "\r\n");
    }
    return head;
}

// An "Authorization:" line among the user's header lines.
bool IsAuthorizationLine(const std::string& line) {
    const std::string_view text = platform::TrimBlanks(line);
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos &&
           platform::AsciiLowerCase(platform::TrimBlanks(text.substr(0, colon))) == "authorization";
}

}  // namespace

bool HttpDownload::Run() {
    shown_ = AddressForMessages(settings_.address);
    std::string error;
    const auto target = ParseHttpAddress(settings_.address, settings_.bar.HttpServerPort, error);
    if (!target) {
        return Fail(error);
    }
    target_ = *target;
    current_ = shown_;
    // The user's credentials (the address's, the context's) and Authorization
    // header belong to the first server; redirects elsewhere go without them.
    firstOrigin_ = platform::UrlOrigin(AddressOf(target_));
    firstCredentials_ = CredentialsFor(target_, Context());
    redirects_.emplace(target_);
    requestContext_ = Context();
    // The search's limits; their defaults when no policy came with the context.
    limits_ = Context().policy ? Context().policy->Options() : platform::CrawlPolicyOptions{};
    if (!ChooseProxy()) {
        return false;
    }
    platform::SessionOptions robots;
    robots.agent = Context().agent.empty() ? std::string(kBarAgent) : Context().agent;
    // robots.txt is read the way the download goes.
    if (proxyFromEnvironment_) {
        robots.proxyMode = platform::ProxyMode::Preconfigured;
    } else if (proxy_) {
        robots.proxyMode = platform::ProxyMode::UseProxy;
        robots.proxy = platform::BracketedHost(proxy_->host) + ":" + std::to_string(proxy_->port);
    } else {
        robots.proxyMode = platform::ProxyMode::Direct;
    }
    robotsSession_ = std::make_unique<platform::InternetSession>(std::move(robots));
    // A TLS download goes through a proxy's tunnel and is asked for directly.
    route_.viaProxy = proxy_.has_value() && !target_.tls;
    route_.proxy = proxy_.value_or(platform::ProxySettings{});
    if (!file_.OpenForAppend(settings_.localFile)) {
        return Fail(file_.Error());
    }
    offset_ = file_.Size();
    startSize_ = offset_;
    // The record keeps the address without its credentials, as messages do.
    if (offset_ == 0 && !WrittenFor(settings_.localFile, shown_)) {
        // Claimed at once, so that a run killed before the body starts
        // leaves an empty file known to be this address's, not a stranger's.
        WriteProvenance(settings_.localFile, {shown_, "", "", std::nullopt});
    }
    LoadOrigin();
    // Korvel's own: begun by this run, or recorded as this address's.
    own_ = offset_ == 0 || origin_.has_value();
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
    if (discard_) {
        DiscardPart();
    }
    if (done && wrote_ && limits_.serverTimestamps) {
        const std::string timeError = GiveServerTime(settings_.localFile, versionDate_);
        done = timeError.empty() || Fail(timeError);
    }
    if (done) {
        RecordContent();
    }
    file_.RemoveIfEmpty();
    struct stat info {};
    if (::lstat(settings_.localFile.c_str(), &info) != 0) {
        RemoveProvenance(settings_.localFile);  // no side file outlives its file
    }
    return done;
}

// The proxy of every request of the search: the one the user set (or the
// bar's own, HttpIsProxy), the environment's when the user chose the
// system's settings, none when told to go straight.
bool HttpDownload::ChooseProxy() {
    const platform::ProxySettings& proxy = Context().proxy;
    if (settings_.bar.HttpIsProxy || proxy.mode == platform::ProxyMode::UseProxy) {
        platform::ProxySettings chosen = proxy;
        chosen.host = ProxyHostPart(proxy.host);
        if (chosen.host.empty() || proxy.port <= 0 || proxy.port > 65535) {
            return Fail("the proxy \"" + proxy.host + "\" port " + std::to_string(proxy.port) +
                        " is not usable");
        }
        proxy_ = std::move(chosen);
        return true;
    }
    if (proxy.mode == platform::ProxyMode::Preconfigured) {
        EnvironmentProxy found = ProxyFromEnvironment(target_);
        if (!found.error.empty()) {
            return Fail(shown_ + ": " + found.error);
        }
        proxy_ = std::move(found.proxy);
        proxyFromEnvironment_ = proxy_.has_value();
    }
    return true;
}

// What cannot be continued goes: Korvel's own file with its record; a
// file that was there before keeps only the bytes it had.
void HttpDownload::DiscardPart() {
    if (own_) {
        ::unlink(settings_.localFile.c_str());
        RemoveProvenance(settings_.localFile);
    } else if (::truncate(settings_.localFile.c_str(), startSize_) != 0) {
        Fail("cannot cut \"" + settings_.localFile + "\" back to its " +
             std::to_string(startSize_) + " bytes");
    }
}

void HttpDownload::LoadOrigin() {
    if (offset_ == 0) {
        return;
    }
    auto record = ReadProvenance(settings_.localFile);
    // A record of another address says nothing about this one's versions.
    if (record && record->url == shown_) {
        origin_ = std::move(record);
        ifRange_ = IfRangeValidator(*origin_);
    }
}

bool HttpDownload::OnFirstOrigin() const {
    return platform::UrlOrigin(AddressOf(target_)) == firstOrigin_;
}

bool HttpDownload::Aim(const std::string& address) {
    std::string error;
    const auto target = ParseHttpAddress(address, 80, error);
    if (!target) {
        return Fail("GET " + shown_ + ": " + error);
    }
    target_ = *target;
    current_ = AddressForMessages(address);
    proxy_.reset();
    proxyFromEnvironment_ = false;
    if (!ChooseProxy()) {
        return false;
    }
    route_.viaProxy = proxy_.has_value() && !target_.tls;
    route_.proxy = proxy_.value_or(platform::ProxySettings{});
    requestContext_.headers.clear();
    for (const std::string& line : Context().headers) {
        if (OnFirstOrigin() || !IsAuthorizationLine(line)) {
            requestContext_.headers.push_back(line);
        }
    }
    return true;
}

bool HttpDownload::AskFollowing(const std::function<std::string()>& request, HttpResponseHead& head,
                                const char* what) {
    for (;;) {
        if (!AskPolitely(request, head, what)) {
            return false;
        }
        if (!IsFollowedRedirect(head.Status()) || head.Location().empty()) {
            return true;
        }
        // A redirect's body is not read: its connection carries nothing more
        // unless it has none.
        keep_ = answerKeeps_ &&
                (std::string_view(what) == "HEAD" || (answerLength_ == 0 && !head.Chunked()));
        std::string error;
        const auto next = redirects_->Next(target_, head.Location(), error);
        if (!next) {
            return Fail(std::string(what) + " " + shown_ + ": " + error);
        }
        if (!Aim(*next)) {
            return false;
        }
    }
}

bool HttpDownload::OpenConnection() {
    platform::TcpConnection::Options options;
    options.tls = target_.tls;
    options.share = Context().share;
    std::string host = target_.host;
    std::uint16_t port = target_.port;
    if (proxy_) {
        if (target_.tls) {
            options.tunnelProxyHost = proxy_->host;
            options.tunnelProxyPort = static_cast<std::uint16_t>(proxy_->port);
            options.tunnelProxyUser = proxy_->user;
            options.tunnelProxyPassword = proxy_->password;
        } else {
            host = proxy_->host;
            port = static_cast<std::uint16_t>(proxy_->port);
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
        return Fail(stop_.load() ? "the download of " + shown_ + " was stopped"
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
            return sent || Fail(std::string(what) + " " + shown_ + ": " + connection_->LastError());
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
        ReadResponseHead(*connection_, settings_.bar.ReadTimeout, head, error, HeadAllowance());
    if (status == ReceiveStatus::Cancelled) {
        return Fail("the download of " + shown_ + " was stopped");
    }
    if (status != ReceiveStatus::Data) {
        return Fail(std::string(what) + " " + shown_ + ": " + error);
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

bool HttpDownload::Authorize(const HttpResponseHead& refusal) {
    // Sent once: a refusal of them is the answer. Basic is the only scheme
    // the bar speaks.
    if (!authorization_.empty() || !OnFirstOrigin() || !OffersBasic(refusal.Challenges())) {
        return false;
    }
    if (!firstCredentials_) {
        return false;
    }
    authorization_ = AuthorizationLine(firstCredentials_->user, firstCredentials_->password);
    return true;
}

bool HttpDownload::AskPolitely(const std::function<std::string()>& request, HttpResponseHead& head,
                               const char* what) {
    const auto outcome = exchange_.Run(
        current_, *robotsSession_, [this] { return stop_.load(); },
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
            if (head.Status() == 401 && Authorize(head)) {
                // Asked again with the server's credentials; the refusal's
                // body is not read, so its connection goes.
                DropConnection();
                head = HttpResponseHead();
                if (!Exchange(request(), head, what)) {
                    return answer;
                }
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
            return Fail(shown_ + ": robots.txt does not allow it");
        case platform::ExchangeOutcome::Stopped:
            return Fail("the download of " + shown_ + " was stopped");
        default:
            return false;
    }
}

bool HttpDownload::Transfer() {
    HttpResponseHead head;
    if (settings_.remote) {
        // This search's size request told what the HEAD would: the GET goes
        // straight to where its redirects ended.
        head = HeadOfRecord(*settings_.remote);
        const std::string& final = settings_.remote->url;
        if (!final.empty() && final != shown_ && final != settings_.address && !Aim(final)) {
            return false;
        }
    } else {
        if (!AskFollowing(
                [this] {
                    return BuildHeadRequest(target_, route_, requestContext_, Cookie(),
                                            ServerAuthorization());
                },
                head, "HEAD")) {
            return false;
        }
        // A HEAD answer has no body: its head read, the connection may carry the GET.
        keep_ = answerKeeps_;
    }
    // A file already whole by its record is not fetched again.
    if (AlreadyWhole(head)) {
        return true;
    }
    if (!ContinuablePart(head) && !RestartFile()) {
        return false;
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
    const std::int64_t limit = limits_.pictureByteLimit;
    if (limit > 0 && plan.fileLength && *plan.fileLength > limit) {
        return TooLarge();
    }
    RecordOrigin(head, answer, plan);
    if (answer.Chunked() && !plan.complete) {
        chunked_ = std::make_unique<ChunkedBody>();
    }
    // A coded body's lengths are the coded ones: the HEAD's says nothing of the file.
    return plan.complete || ReceiveBody(plan, decoder_ ? std::nullopt : headLength);
}

// The part held may be continued: it is not Korvel's own (the user's to
// judge), or its record names a version that the HEAD does not contradict.
// Without a validator only when the user allows it: a changed picture of
// the same length would be spliced onto it unnoticed.
bool HttpDownload::ContinuablePart(const HttpResponseHead& head) const {
    if (offset_ == 0 || !origin_) {
        return true;
    }
    if (Unverified()) {
        // A part that may be the whole file is left for the GET to judge:
        // a 206 then shows there is more, and the file starts again.
        return origin_->totalLength == offset_;
    }
    if (head.Status() < 200 || head.Status() > 299) {
        return true;  // a HEAD that failed says nothing of versions
    }
    // The address's redirects lead to another file than the part's.
    if (RecordedFinal(*origin_) != current_) {
        return false;
    }
    return !Differ(origin_->etag, head.ETag()) &&
           !Differ(origin_->lastModified, head.LastModified());
}

// A head sent a byte at a time is held to the window of the least rate:
// it must be whole within it, from its first byte.
std::optional<std::chrono::milliseconds> HttpDownload::HeadAllowance() const {
    if (limits_.minimumRate <= 0 || limits_.minimumRateWindow.count() <= 0) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(limits_.minimumRateWindow);
}

bool HttpDownload::Unverified() const {
    return origin_ && origin_->etag.empty() && origin_->lastModified.empty() &&
           !limits_.resumeWithoutValidators;
}

bool HttpDownload::TooLarge() {
    discard_ = true;
    return Fail("GET " + shown_ + ": the picture passes the size limit of " +
                std::to_string(limits_.pictureByteLimit) + " bytes; its part is deleted");
}

bool HttpDownload::AskForBody(const HttpResponseHead& head, HttpResponseHead& answer,
                              BodyPlan& plan) {
    // A second GET, for the whole file, only when the first answer turns
    // out to be of another version than the part already held, or shows
    // that Korvel's own part cannot be continued.
    for (int attempt = 0; attempt < 2; ++attempt) {
        answer = HttpResponseHead();
        if (!AskFollowing(
                [this] {
                    return BuildGetRequest(target_, route_, offset_, ifRange_, requestContext_,
                                           Cookie(), ServerAuthorization());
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
        question.ownFile = own_ && offset_ > 0;
        plan = PlanBody(answer, question);
        const std::string what = "GET " + Shown() + ": ";
        const std::string& coding = answer.ContentEncoding();
        // A server that ignores ranges sends the whole file again: when the
        // record shows it is already here, its body is not read.
        if (attempt == 0 && answer.Status() == 200 && offset_ > 0 && coding.empty() &&
            !(question.refuseHtml && !question.addressIsPage &&
              IsHtmlMediaType(answer.MediaType())) &&
            AlreadyWhole(answer)) {
            plan = BodyPlan();
            plan.complete = true;
            return true;
        }
        if (!plan.failure.empty()) {
            return Fail(what + plan.failure);
        }
        bool again = plan.startOver || ChangedSinceRecord(answer, plan) ||
                     (offset_ > 0 && Unverified() && answer.Status() == 206);
        if (!again && !plan.complete && !coding.empty()) {
            if (!BodyDecoder::Supports(coding)) {
                return Fail(what + "the server sent the file in the \"" + coding +
                            "\" coding, which cannot be decoded");
            }
            if (offset_ > 0 && !plan.restart) {
                // Coded bytes from an offset do not continue the file's own.
                if (!own_) {
                    return Fail(what + "the server sends the file " + coding +
                                "-coded and cannot continue the " + std::to_string(offset_) +
                                " bytes of the local file; it is kept");
                }
                again = true;
            } else {
                // The body is the coded file from its start; the file's own
                // length is known at the end of the decoding.
                decoder_ = std::make_unique<BodyDecoder>(coding);
                plan.fileLength.reset();
            }
        }
        if (!again) {
            return true;
        }
        if (attempt > 0) {
            return Fail("GET " + Shown() + ": the server does not send the file from its start");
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
    // The same version of the same file: the same validators (a server
    // that sends none, and sent none when the file was written, is taken
    // at its length).
    return RecordedFinal(*origin_) == current_ && origin_->etag == answer.ETag() &&
           origin_->lastModified == answer.LastModified();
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
    record.url = shown_;
    record.etag = answerHasValidator ? answer.ETag() : head.ETag();
    record.lastModified = answerHasValidator ? answer.LastModified() : head.LastModified();
    record.totalLength = plan.fileLength;
    if (current_ != shown_) {
        record.finalUrl = current_;
    }
    if (!Printable(record.etag)) {
        record.etag.clear();
    }
    if (!Printable(record.lastModified)) {
        record.lastModified.clear();
    }
    versionDate_ = record.lastModified;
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
    const std::string what = "GET " + shown_ + ": ";
    const std::int64_t sizeLimit = limits_.pictureByteLimit;
    RateWatch rate(limits_.minimumRate, limits_.minimumRateWindow);
    // A coded or chunked body is received here and taken apart into the file.
    std::vector<char> coded(decoder_ || chunked_ ? 64 * 1024 : 0);
    const auto write = [this](const char* data, std::size_t count) {
        return file_.Append(data, count);
    };
    const ChunkedBody::Sink chunkData = [this, &write](const char* data, std::size_t count) {
        return decoder_ ? decoder_->Decode(data, count, write) : write(data, count);
    };
    std::int64_t received = 0;
    while (!bodyLength || received < *bodyLength) {
        if (stop_.load()) {
            return Fail("the download of " + shown_ + " was stopped");
        }
        // The body is received straight into the file's buffer; never past
        // the announced length, which belongs to no file.
        std::size_t room = coded.size();
        char* space = coded.empty() ? file_.Space(room) : coded.data();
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
        const auto asked = std::chrono::steady_clock::now();
        const ReceiveStatus status =
            connection_->Receive(space, room, count, settings_.bar.ReadTimeout);
        const auto waited = std::chrono::steady_clock::now() - asked;
        switch (status) {
            case ReceiveStatus::Data:
                break;
            case ReceiveStatus::Closed:
                // With no length announced, the end of the connection ends the body.
                if (!bodyLength && !chunked_) {
                    return EndOfBody(plan, headLength);
                }
                if (decoder_) {
                    discard_ = true;  // decoded bytes cannot be continued
                }
                if (chunked_) {
                    // Never done: the chunks that came may not be all of them.
                    return Fail(what +
                                "the server closed the connection before the last chunk "
                                "of the body, after " +
                                std::to_string(chunked_->Data()) + " bytes");
                }
                return Fail(what + "the server closed the connection after " +
                            std::to_string(received) + " of " + std::to_string(maximum) + " bytes");
            case ReceiveStatus::TimedOut:
                return Fail(what + "the server sent nothing for " +
                            std::to_string(settings_.bar.ReadTimeout.count()) + " ms");
            case ReceiveStatus::Cancelled:
                return Fail("the download of " + shown_ + " was stopped");
            case ReceiveStatus::Failed:
                return Fail(what + connection_->LastError());
        }
        if (!rate.Note(count, waited)) {
            return Fail(what + "the server sent " + std::to_string(rate.BytesInWindow()) +
                        " bytes in " + std::to_string(limits_.minimumRateWindow.count()) +
                        " s, below the minimum rate of " + std::to_string(limits_.minimumRate) +
                        " bytes per second");
        }
        if (policy && !policy->Bandwidth().Take(count, [this] { return stop_.load(); })) {
            return Fail("the download of " + shown_ + " was stopped");
        }
        std::size_t used = count;
        if (chunked_) {
            used = chunked_->Read(space, count, chunkData);
            if (chunked_->Failed()) {
                if (decoder_) {
                    discard_ = true;
                }
                return Fail(
                    !chunked_->Error().empty()
                        ? what + "the chunked body cannot be read (" + chunked_->Error() + ")"
                    : !file_.Error().empty() ? file_.Error()
                                             : what +
                                                   "the compressed body cannot be "
                                                   "decoded (" +
                                                   decoder_->Error() + "); its part is deleted");
            }
        } else if (decoder_) {
            if (!decoder_->Decode(space, count, write)) {
                discard_ = true;
                return Fail(file_.Error().empty()
                                ? what + "the compressed body cannot be decoded (" +
                                      decoder_->Error() + "); its part is deleted"
                                : file_.Error());
            }
        } else if (!file_.Commit(count)) {
            return Fail(file_.Error());
        }
        wrote_ = true;
        if (sizeLimit > 0 && file_.Size() > sizeLimit) {
            return TooLarge();
        }
        // A short read means the bytes come slower than they are read: they
        // go to the file now, so that a program killed mid-way keeps them.
        if (count < room && !file_.Flush()) {
            return Fail(file_.Error());
        }
        received = chunked_ ? chunked_->Data() : received + static_cast<std::int64_t>(count);
        if (report_.progressed) {
            report_.progressed(received, maximum);
        }
        if (chunked_ && chunked_->Finished()) {
            // Nothing came after the body: the connection may carry the next request.
            keep_ = answerKeeps_ && used == count;
            return EndOfBody(plan, headLength);
        }
    }
    // The whole message was read, up to its Content-Length and nothing past
    // it: the connection may carry the next request.
    keep_ = answerKeeps_ && answerLength_ == bodyLength;
    return EndOfBody(plan, headLength);
}

// The body ended: a coded one must have reached its own end (its file's
// length then known and recorded); any other is checked by its length.
bool HttpDownload::EndOfBody(const BodyPlan& plan, std::optional<std::int64_t> headLength) {
    if (chunked_ && file_.Size() == 0) {
        return Fail("GET " + shown_ + ": the server sent an empty file");
    }
    if (!decoder_) {
        if (!CheckLength(plan, headLength)) {
            return false;
        }
        // A chunked body told its length only at its end: the record learns it.
        if (chunked_ && !plan.fileLength) {
            RecordWholeLength();
        }
        return true;
    }
    if (!decoder_->Finished()) {
        discard_ = true;
        return Fail("GET " + shown_ +
                    ": the compressed body cannot be decoded (it stops short of its end, or is "
                    "damaged); its part is deleted");
    }
    if (!file_.Flush()) {
        return Fail(file_.Error());
    }
    RecordWholeLength();
    return true;
}

void HttpDownload::RecordWholeLength() {
    if (auto record = ReadProvenance(settings_.localFile); record && record->url == shown_) {
        record->totalLength = file_.Size();
        WriteProvenance(settings_.localFile, *record);
    }
}

void HttpDownload::RecordContent() {
    content_.length = file_.Size();
    content_.written = own_ && wrote_;
    if (content_.length == 0) {
        return;  // an empty file is no picture, and is removed
    }
    auto record = ReadProvenance(settings_.localFile);
    const bool ours = record && record->url == shown_;
    // A file already whole before this download, hashed when it was written.
    if (!wrote_ && ours && !record->sha256.empty() && record->totalLength == content_.length) {
        content_.sha256 = record->sha256;
        return;
    }
    content_.sha256 = file_.Digest();
    if (ours && !content_.sha256.empty()) {
        record->sha256 = content_.sha256;
        record->totalLength = content_.length;
        WriteProvenance(settings_.localFile, *record);
    }
}

// Done only when the file holds what the GET announced; without an
// announcement, a usable HEAD length is the least it must hold.
bool HttpDownload::CheckLength(const BodyPlan& plan, std::optional<std::int64_t> headLength) {
    const std::int64_t size = file_.Size();
    const std::string what = "GET " + shown_ + ": ";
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
