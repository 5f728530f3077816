#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "downloadbar/BodyDecoder.h"
#include "downloadbar/BodyPlan.h"
#include "downloadbar/ChunkedBody.h"
#include "downloadbar/DownBarSettings.h"
#include "downloadbar/FileProvenance.h"
#include "downloadbar/HttpAddress.h"
#include "downloadbar/HttpRequest.h"
#include "downloadbar/HttpResponseHead.h"
#include "downloadbar/KeptConnections.h"
#include "downloadbar/LocalFile.h"
#include "downloadbar/RedirectChain.h"
#include "downloadbar/ServerCredentials.h"
#include "downloadbar/TransferReport.h"
#include "platform/CrawlPolicy.h"
#include "platform/InternetSession.h"
#include "platform/PoliteExchange.h"
#include "platform/TcpConnection.h"

namespace korvel::downloadbar {

struct HttpDownloadSettings {
    std::string address;    // HttpServerFileName
    std::string localFile;  // LocalFileName
    // The bar's settings, whole: the request context (agent, header lines,
    // proxy, policy, share) and the bar's own (port, read time-out, proxy
    // switch, refusal of HTML answers).
    TDownBarSettings bar;
    // What this search's size request learned of the file (url: where its
    // redirects ended; validators; length): with it no HEAD is sent.
    std::optional<FileProvenance> remote;
};

// One HTTP download: a HEAD request for the file's length (unless this
// search's size request told it), then a GET from the local file's length
// on, appending the answer's body, chunked or not. Both follow redirects
// (at most 10, never in a loop), to other servers and from http to https;
// the user's credentials and Authorization header go to the first server
// only, cookies by the store's rules to each. Both go over the
// connection the bar kept for the server when the server lets it stay open
// (never through a proxy that is spoken to in its own form); a kept
// connection found closed before any byte of the answer is replaced and the
// request sent again.
//
// The result is true only when the bytes on disk equal the length that the
// GET announced (its Content-Range total, else its Content-Length); a GET
// that announces none ends with the connection, and then falls short only
// of a usable HEAD length. A server that ignores the range from an offset
// above 0 leaves a local file that Korvel did not write untouched.
//
// The origin of the file (address and validators) is kept beside it; a
// partial file with a known validator is continued with If-Range, so that
// a picture changed on the server is fetched whole again, never spliced.
// Every validator the server gives (HEAD and GET) is compared with the
// record. A part of Korvel's own that cannot be continued (no validator,
// unless the search allows it; a server that ignores the range; longer
// than the server's copy) is fetched again from its start.
//
// Requests go through the context's proxy (the user's, or the
// environment's for the system's settings) or the bar's own (HttpIsProxy).
// Server credentials (the address's own, or the context's for the server
// they were given for) go, after a 401 that asks for Basic, to that server
// only; no message and no record holds them.
//
// The search's policy bounds a picture: its size (the part is deleted) and
// the least rate it comes at (a head must be whole within the rate's
// window). A body that the server sends compressed despite
// "Accept-Encoding: identity" is decoded into the file when it is the
// whole file; a compressed part is not continued.
class HttpDownload {
public:
    HttpDownload(HttpDownloadSettings settings, const std::atomic<bool>& stop,
                 TransferReport report, KeptConnections& kept);
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    bool Run();
    // Why the download failed, naming the address or the file.
    const std::string& Error() const { return error_; }
    // After a successful Run: the file's hash and length (also kept in its
    // record) and whether this download wrote it.
    const SavedContent& Content() const { return content_; }

private:
    bool Transfer();
    // The proxy of the download, by the bar's switch and the context's mode.
    bool ChooseProxy();
    // Sets the server's credentials for a 401 that asks for Basic, when
    // they may go to this server; false when there is nothing to ask with.
    bool Authorize(const HttpResponseHead& refusal);
    // False when Korvel's own part must start again (see the class).
    bool ContinuablePart(const HttpResponseHead& head) const;
    // Korvel's own part has no validator, and the search does not allow
    // continuing such a part.
    bool Unverified() const;
    // How long an answer's head may take from its first byte; none: no bound.
    std::optional<std::chrono::milliseconds> HeadAllowance() const;
    // Fails for the size limit; the part is deleted.
    bool TooLarge();
    // Deletes the file Korvel began, or cuts a found file back to its size.
    void DiscardPart();
    bool EndOfBody(const BodyPlan& plan, std::optional<std::int64_t> headLength);
    // Takes the open or kept connection to the same peer when it is quiet;
    // else connects anew.
    bool OpenConnection();
    // Ends the connection in hand; the next request gets a new one.
    void DropConnection();
    // Sends the request and waits for the answer's first byte; on a kept
    // connection that turns out closed, once more on a new connection.
    bool SendRequest(const std::string& request, const char* what);
    // Connects, sends the request and reads the answer's head.
    bool Exchange(const std::string& request, HttpResponseHead& head, const char* what);
    // Exchange through the search's polite exchange: robots.txt, the
    // host's turn, the answer's cookies kept, and a 429 or 503 with
    // Retry-After asked once more after the pause it asks for.
    bool AskPolitely(const std::function<std::string()>& request, HttpResponseHead& head,
                     const char* what);
    // AskPolitely, following 301, 302, 303, 307 and 308 to their Location
    // (see RedirectChain); the head is the last answer's.
    bool AskFollowing(const std::function<std::string()>& request, HttpResponseHead& head,
                      const char* what);
    // Points the requests at `address` (a redirect's, or where this search's
    // size request ended): its server, its proxy, and the user's header
    // lines without Authorization when it is not the first server.
    bool Aim(const std::string& address);
    // The current address is on the server of the address asked for.
    bool OnFirstOrigin() const;
    // The server's credentials line, for the first server only.
    std::string ServerAuthorization() const { return OnFirstOrigin() ? authorization_ : ""; }
    // The row's address for messages, and where it led when it redirected.
    std::string Shown() const {
        return current_ == shown_ ? shown_ : shown_ + " (redirected to " + current_ + ")";
    }
    const platform::RequestContext& Context() const { return settings_.bar.Context; }
    // The address as the cookie rules see it, and the Cookie header value for it.
    std::string CookieUrl() const;
    std::string Cookie() const;
    // Sends the GET and decides what to do with its answer.
    bool AskForBody(const HttpResponseHead& head, HttpResponseHead& answer, BodyPlan& plan);
    // The validator of the version the partial file holds, from its record.
    void LoadOrigin();
    // A 206 for a partial file whose record names another version.
    bool ChangedSinceRecord(const HttpResponseHead& answer, const BodyPlan& plan) const;
    // True when the local file already is the whole of the version that
    // `answer` (a HEAD, or a GET that ignored the range) describes.
    bool AlreadyWhole(const HttpResponseHead& answer) const;
    bool RestartFile();
    void RecordOrigin(const HttpResponseHead& head, const HttpResponseHead& answer,
                      const BodyPlan& plan);
    bool ReceiveBody(const BodyPlan& plan, std::optional<std::int64_t> headLength);
    bool CheckLength(const BodyPlan& plan, std::optional<std::int64_t> headLength);
    // The record of the file takes its length, known only now that its body ended.
    void RecordWholeLength();
    // The file is whole: its hash (from the bytes as they were written; a
    // continued part's bytes read once before the first new byte) goes into
    // its record with its length.
    void RecordContent();
    bool Fail(const std::string& reason);

    HttpDownloadSettings settings_;
    platform::PoliteExchange exchange_;
    // How robots.txt is read: the way the bar goes, straight or through its proxy.
    std::unique_ptr<platform::InternetSession> robotsSession_;
    const std::atomic<bool>& stop_;
    TransferReport report_;
    HttpAddress target_;
    RequestRoute route_;
    KeptConnections& kept_;
    std::unique_ptr<platform::TcpConnection> connection_;  // never null
    std::string peer_;                                     // where connection_ leads
    bool reused_ = false;                                  // connection_ carried an earlier request
    bool keep_ = false;         // the last answer was read whole and lets the connection stay
    bool answerKeeps_ = false;  // the last answer's head lets the connection stay
    std::optional<std::int64_t> answerLength_;  // the last answer's Content-Length
    LocalFile file_;
    std::int64_t offset_ = 0;
    std::optional<FileProvenance> origin_;  // the record of the partial file, for this address
    std::string ifRange_;
    std::string error_;
    std::string shown_;    // the address without credentials, for messages and records
    std::string current_;  // where the requests go now: shown_, or where redirects led
    platform::RequestContext requestContext_;  // the context as the current server gets it
    std::string firstOrigin_;                  // "scheme://host:port" of the address asked for
    std::optional<ServerCredentials> firstCredentials_;  // the user's, for the first server
    std::optional<RedirectChain> redirects_;             // the redirects followed
    std::string versionDate_;                            // the Last-Modified of the version written
    bool wrote_ = false;                                 // bytes of the body went to the file
    platform::CrawlPolicyOptions limits_;                // the size and rate bounds of a picture
    std::optional<platform::ProxySettings> proxy_;       // none: straight to the server
    bool proxyFromEnvironment_ = false;
    std::string authorization_;             // the server's "Authorization:" line, once asked for
    bool own_ = false;                      // the local file is Korvel's for this address
    std::int64_t startSize_ = 0;            // the local file's length before this download
    bool discard_ = false;                  // the part cannot be continued: delete it at the end
    std::unique_ptr<BodyDecoder> decoder_;  // a compressed whole body
    std::unique_ptr<ChunkedBody> chunked_;  // the body of a chunked answer
    SavedContent content_;
};

}  // namespace korvel::downloadbar
