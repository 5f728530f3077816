#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Dispatcher.h"
#include "scanner/CrackUrl.h"
#include "scanner/RequestSettings.h"
#include "scanner/ScanTypes.h"

namespace korvel::scanner {

class THttpThread;

// The slot's headers callback: runs on the main thread when the response
// head of the page has arrived. Clearing Accept refuses the page (the fetch
// ends as Rejected).
using THeadersEvent = std::function<void(
    THttpThread& Thread, const std::string& Url, const std::string& RawHeaders, int StatusCode,
    const std::string& ContentType, std::int64_t ContentLength, int Depth, bool& Accept)>;

// The states of a fetch slot (THttpGet::State). StartFetch sets
// slotFetching, the worker's termination handler slotFinished, and the
// scheduler the others.
enum TSlotState : std::uint8_t {
    slotRetiring = 0,   // a surplus slot waiting to be freed
    slotIdle = 1,       // free for the next queued URL
    slotAssigning = 2,  // being given a URL
    slotFetching = 3,   // its worker runs
    slotFinished = 4,   // its worker has ended
    slotSucceeded = 5,  // a page to hand on
    slotFailed = 6,     // to retry or report
};

// One fetch slot of the scheduler: the settings of a page fetch and, once
// its worker has ended, the result. Every member is touched on the main
// thread only; the worker reports through Synchronize and its termination.
class THttpGet : public TObject {
public:
    explicit THttpGet(platform::Dispatcher& dispatcher);
    // A worker still running is aborted and cut loose: it no longer reports
    // to this slot.
    ~THttpGet() override;
    THttpGet(const THttpGet&) = delete;
    THttpGet& operator=(const THttpGet&) = delete;

    // Main thread, slotAssigning: fetches CrackUrl with Request. A URL that
    // did not crack sets slotIdle and sends nothing; otherwise slotFetching
    // until the worker's termination sets slotFinished.
    void StartFetch();
    // Main thread: stops a running fetch at once. Its worker ends as failed
    // and the termination handler still sets State 4.
    void AbortFetch();

    std::string Body;        // page text of the last fetch read to its end
    std::string FailReason;  // why the last fetch failed for good, or empty
    // What went wrong in the last fetch, naming the address ("URL: connection
    // refused"); empty when it succeeded or was refused. FailReason, when
    // set, is part of it.
    std::string Failure;
    std::string RenderNote;             // see THttpThread::RenderNote
    std::string FinalUrl;               // where the last fetch ended, after redirects
    std::int64_t ContentLength = 0;     // Content-Length, 0 when absent
    std::string ContentType;            // Content-Type of the last fetch, its charset included
    TCrackUrl CrackUrl;                 // the URL being fetched
    int Depth = 1;                      // crawl depth of the URL
    int NextChain = 0;                  // see TUrlObject::NextChain
    THttpThread* Thread = nullptr;      // the running worker; not owned (it frees itself)
    bool Running = false;               // a worker started and neither ended nor aborted
    std::string RawHeaders;             // response head, CR LF lines
    TRequestSettings Request;           // agent, credentials, proxy, time-out, TLS
    THeadersEvent OnHeaders;            // the scheduler's headers callback
    std::function<void()> OnFinished;   // main thread, once State is slotFinished
    std::string Referer;                // referring URL sent with the request
    int RetryCount = 0;                 // failed attempts of this URL so far
    std::uint8_t State = slotRetiring;  // a TSlotState
    int StatusCode = 0;                 // status of the last response, 0 when none
    bool Rejected = false;              // refused: not HTML, or by OnHeaders
    bool Succeeded = false;             // completed with a non-empty body

private:
    void StatusReceived(THttpThread& sender, int statusCode);
    void HeadersReceived(THttpThread& sender, const std::string& rawHeaders, int statusCode,
                         const std::string& contentType, std::int64_t contentLength, bool& accept);
    void BodyReceived(THttpThread& sender, std::string& body);
    void WorkerTerminated(THttpThread& sender);

    platform::Dispatcher& dispatcher_;
};

}  // namespace korvel::scanner
