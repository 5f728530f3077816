#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "downloadbar/BodyPlan.h"
#include "downloadbar/DownBarSettings.h"
#include "downloadbar/FileProvenance.h"
#include "downloadbar/HttpAddress.h"
#include "downloadbar/HttpRequest.h"
#include "downloadbar/HttpResponseHead.h"
#include "downloadbar/KeptConnections.h"
#include "downloadbar/LocalFile.h"
#include "downloadbar/TransferReport.h"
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
};

// One HTTP download: a HEAD request for the file's length, then a GET from
// the local file's length on, appending the answer's body. Both go over the
// connection the bar kept for the server when the server lets it stay open
// (never through a proxy that is spoken to in its own form); a kept
// connection found closed before any byte of the answer is replaced and the
// request sent again.
//
// The result is true only when the bytes on disk equal the length that the
// GET announced (its Content-Range total, else its Content-Length); a GET
// that announces none ends with the connection, and then falls short only
// of a usable HEAD length. A server that ignores the range from an offset
// above 0 leaves the local file untouched.
//
// The origin of the file (address and validators) is kept beside it; a
// partial file with a known validator is continued with If-Range, so that
// a picture changed on the server is fetched whole again, never spliced.
class HttpDownload {
public:
    HttpDownload(HttpDownloadSettings settings, const std::atomic<bool>& stop,
                 TransferReport report, KeptConnections& kept);

    bool Run();
    // Why the download failed, naming the address or the file.
    const std::string& Error() const { return error_; }

private:
    bool Transfer();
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
};

}  // namespace korvel::downloadbar
