#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "downloadbar/HttpAddress.h"
#include "downloadbar/HttpRequest.h"
#include "downloadbar/HttpResponseHead.h"
#include "downloadbar/LocalFile.h"
#include "downloadbar/TransferReport.h"
#include "platform/CrawlPolicy.h"
#include "platform/TcpConnection.h"

namespace korvel::downloadbar {

struct HttpDownloadSettings {
    std::string address;    // HttpServerFileName
    std::string localFile;  // LocalFileName
    int serverPort = 80;
    bool useProxy = false;
    std::string proxyHost;
    int proxyPort = 8080;
    std::string proxyUser;
    std::string proxyPassword;
    // Longest wait for the next byte of a head or block of a body.
    std::chrono::milliseconds readTimeout{60000};
    RequestExtras extras;  // agent and header lines; the cookie is the policy's
    // Pace, Retry-After pauses, robots.txt, cookies and bandwidth; none: as today.
    std::shared_ptr<platform::CrawlPolicy> policy;
};

// One HTTP download: a HEAD request for the file's length, then a GET from
// the local file's length on, appending the answer's body. The connection
// is opened anew for each request.
//
// The result is true only when the file is complete as far as the server
// tells: the local file reached the HEAD length, the GET's announced length
// arrived, or, with no length announced at all, the server ended the body
// by closing. A server that ignores the range from an offset above 0 leaves
// the local file untouched.
class HttpDownload {
public:
    HttpDownload(HttpDownloadSettings settings, const std::atomic<bool>& stop,
                 TransferReport report);

    bool Run();
    // Why the download failed, naming the address or the file.
    const std::string& Error() const { return error_; }

private:
    bool Transfer();
    bool OpenConnection();
    // Connects, sends the request and reads the answer's head.
    bool Exchange(const std::string& request, HttpResponseHead& head, const char* what);
    // Exchange in the host's turn; a 429 or 503 with Retry-After is asked
    // once more after the pause it asks for.
    bool PoliteExchange(const std::function<std::string()>& request, HttpResponseHead& head,
                        const char* what);
    RequestExtras Extras() const;
    // Checks the GET answer; false when its body must not be written.
    bool AcceptAnswer(const HttpResponseHead& answer, std::optional<std::int64_t> headLength,
                      bool& complete);
    bool ReceiveBody(std::optional<std::int64_t> headLength, std::optional<std::int64_t> getLength);
    bool Fail(const std::string& reason);

    HttpDownloadSettings settings_;
    const std::atomic<bool>& stop_;
    TransferReport report_;
    HttpAddress target_;
    RequestRoute route_;
    platform::TcpConnection connection_;
    LocalFile file_;
    std::int64_t offset_ = 0;
    std::string error_;
};

}  // namespace korvel::downloadbar
