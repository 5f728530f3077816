#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/CookieJar.h"
#include "platform/Dispatcher.h"
#include "platform/HttpRequest.h"
#include "platform/InternetSession.h"
#include "platform/Thread.h"
#include "scanner/CrackUrl.h"
#include "scanner/FetchFailure.h"
#include "scanner/RequestSettings.h"
#include "scanner/ScanTypes.h"

namespace korvel::scanner {

class THttpGet;

// The worker of one page fetch: a single GET (HTTP/1.0, the referrer, no
// cache, redirects followed, one credential exchange with the server the
// credentials belong to), accepted only when the page is HTML, its body
// read until the end or the deadline. Reports go to the slot through
// Synchronize; the slot learns the outcome (and, on failure, what went
// wrong) in its termination handler. Created suspended and freed on
// termination.
//
// The fields are the worker's own: the main thread reads them only inside a
// report or after the worker has ended.
class THttpThread : public platform::Thread {
public:
    using TStatusReport = std::function<void(THttpThread& Sender, int StatusCode)>;
    using THeadersReport = std::function<void(THttpThread& Sender, const std::string& RawHeaders,
                                              int StatusCode, const std::string& ContentType,
                                              std::int64_t ContentLength, bool& Accept)>;
    using TBodyReport = std::function<void(THttpThread& Sender, std::string& Body)>;

    // Copies the URL and the settings of the slot (main thread).
    THttpThread(platform::Dispatcher& dispatcher, const THttpGet& slot);

    // Main thread: sets the terminated flag and makes a call blocked in
    // connecting, sending or reading return at once as failed.
    void Abort();
    // Main thread: the slot no longer hears from this worker.
    void Detach();

    bool Rejected = false;       // the response was refused
    std::int64_t BytesRead = 0;  // body bytes read so far
    std::size_t ChunkRead = 0;   // bytes of the last read
    std::int64_t ContentLength = 0;
    TCrackUrl CrackUrl;  // copy of the slot's
    std::string Body;
    bool Succeeded = false;
    // The session is the abort switch for the request and lives as long as
    // this object, so that Abort can always reach it; the request (the
    // transfer with its connection) is opened and closed by Execute alone.
    std::unique_ptr<platform::InternetSession> InternetHandle;
    std::unique_ptr<platform::HttpRequest> RequestHandle;
    std::string RawHeaders;
    bool Accept = false;  // the headers report may clear it
    TBodyReport ReportBody;
    THeadersReport ReportHeaders;
    TStatusReport ReportStatus;
    TRequestSettings Request;  // copy of the slot's
    std::string Referer;
    int StatusCode = 0;
    std::uint32_t Deadline = 0;  // tick count after which reading stops
    std::string ContentType;
    // Why the fetch failed when no retry can help (the page is too long);
    // empty otherwise.
    std::string FailReason;
    // What went wrong, naming the address ("URL: connection refused"); set
    // whenever the fetch failed without being refused, FailReason included.
    std::string Failure;
    std::string FinalUrl;  // the address of the final response, after redirects
    // What went wrong in rendering a page that was fetched (a line for the
    // error report); empty when it went well or was not asked for.
    std::string RenderNote;

protected:
    void Execute() override;

private:
    bool Fetch();
    bool OpenRequest(platform::CookieJar* cookies);
    bool SendWithCredentials();
    bool MayAnswerWithCredentials() const;
    bool CheckHead();
    bool ReportHead();
    bool ReadBody();
    bool PastDeadline() const;
    // Records What as the failure (the first one stands) and returns false.
    bool Fail(const std::string& What);
    std::string FailedAt() const;
    TFetchFacts Facts() const;
    // The failure of the request itself (connection, TLS, protocol, time).
    std::string RequestFailure() const;

    std::string requestUrl_;  // the address sent, before any redirect
};

}  // namespace korvel::scanner
