#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Dispatcher.h"
#include "scanner/CrackUrl.h"
#include "scanner/ScanTypes.h"

namespace korvel::scanner {

class THttpThread;

// The slot's headers callback: runs on the main thread when the response
// head of the page has arrived. Clearing Accept refuses the page (the fetch
// ends as Rejected).
using THeadersEvent = std::function<void(
    THttpThread& Thread, const std::string& Url, const std::string& RawHeaders, int StatusCode,
    const std::string& ContentType, std::int64_t ContentLength, int Depth, bool& Accept)>;

// One fetch slot of the scheduler: the settings of a page fetch and, once
// its worker has ended, the result. Every member is touched on the main
// thread only; the worker reports through Synchronize and its termination.
//
// Slot states (State): 0 retiring, 1 idle, 2 being assigned, 3 fetching
// (set by StartFetch), 4 worker finished (set by the termination handler),
// 5 succeeded and 6 failed (set by the scheduler).
class THttpGet : public TObject {
public:
    explicit THttpGet(platform::Dispatcher& dispatcher);
    // A worker still running is aborted and cut loose: it no longer reports
    // to this slot.
    ~THttpGet() override;
    THttpGet(const THttpGet&) = delete;
    THttpGet& operator=(const THttpGet&) = delete;

    // Main thread, State 2: fetches CrackUrl with the settings below. A URL
    // that did not crack sets State 1 and sends nothing; otherwise State 3
    // until the worker's termination sets 4.
    void StartFetch();
    // Main thread: stops a running fetch at once. Its worker ends as failed
    // and the termination handler still sets State 4.
    void AbortFetch();

    std::string Agent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)";
    std::string Body;                // page text of the last fetch read to its end
    std::int64_t ContentLength = 0;  // Content-Length, 0 when absent
    TCrackUrl CrackUrl;              // the URL being fetched
    int Depth = 1;                   // crawl depth of the URL
    THttpThread* Thread = nullptr;   // the running worker; not owned (it frees itself)
    bool Running = false;            // a worker started and neither ended nor aborted
    std::string RawHeaders;          // response head, CR LF lines
    std::string Password;            // server password (HTTP 401)
    std::string ProxyAddress;        // proxy host
    std::string ProxyPassword;       // proxy password (HTTP 407)
    int ProxyPort = 80;
    TProxyType ProxyType = TProxyType::PROXY_DEFAULT;
    std::string ProxyUser;    // proxy user (HTTP 407)
    THeadersEvent OnHeaders;  // the scheduler's headers callback
    std::string Referer;      // referring URL sent with the request
    int RetryCount = 0;       // failed attempts of this URL so far
    std::uint8_t State = 0;   // slot state, see above
    int StatusCode = 0;       // status of the last response, 0 when none
    int TimeOut = 300;        // seconds allowed for the fetch
    bool Rejected = false;    // refused: not HTML, or by OnHeaders
    bool Succeeded = false;   // completed with a non-empty body
    std::string UserName;     // server user name (HTTP 401)

private:
    void StatusReceived(THttpThread& sender, int statusCode);
    void HeadersReceived(THttpThread& sender, const std::string& rawHeaders, int statusCode,
                         const std::string& contentType, std::int64_t contentLength, bool& accept);
    void BodyReceived(THttpThread& sender, std::string& body);
    void WorkerTerminated(THttpThread& sender);

    platform::Dispatcher& dispatcher_;
};

}  // namespace korvel::scanner
