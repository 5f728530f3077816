/*
 * Runs a single page fetch for one scheduler slot on a self-freeing THttpThread worker and copies
 * what the worker reports into the slot's public fields. StartFetch clears the previous results,
 * creates the worker and routes its status, headers, body and termination reports to the private
 * handlers. The termination handler copies the outcome, sets slotFinished, drops Thread and only
 * then calls OnFinished. AbortFetch and the destructor reach the worker only through Thread while
 * it is set.
 */
#include "scanner/HttpGet.h"

#include <algorithm>
#include <utility>

#include "platform/TickCount.h"
#include "scanner/HttpThread.h"

namespace korvel::scanner {

namespace {
// Longest TimeOut taken as it stands: deadlines are tick counts, compared
// by their signed distance, so they must stay well within 24 days.
constexpr int kMaxTimeOutSeconds = 20 * 24 * 3600;
}  // namespace

THttpGet::THttpGet(platform::Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

THttpGet::~THttpGet() {
    if (Thread != nullptr) {
        // Detach comes before Abort, so the aborted worker's later termination cannot write into a
        // slot that is being destroyed.
        Thread->Detach();
        Thread->Abort();
        Thread = nullptr;
    }
}

void THttpGet::StartFetch() {
    if (!CrackUrl.Valid) {
        State = slotIdle;
        return;
    }
    State = slotFetching;
    Rejected = false;
    Succeeded = false;
    StatusCode = 0;
    FailReason.clear();
    Failure.clear();
    RenderNote.clear();
    FinalUrl.clear();
    ContentType.clear();
    // A fetch already running keeps its worker: only the result fields above are cleared, and
    // ContentLength and Thread stay as they were.
    if (Running) {
        return;
    }
    ContentLength = 0;
    if (Thread != nullptr) {
        // An aborted worker that has not ended yet: it must not report into
        // the fetch that starts now.
        Thread->Detach();
    }
    auto* worker = new THttpThread(dispatcher_, *this);
    worker->ReportStatus = [this](THttpThread& sender, int statusCode) {
        StatusReceived(sender, statusCode);
    };
    worker->ReportHeaders = [this](THttpThread& sender, const std::string& rawHeaders,
                                   int statusCode, const std::string& contentType,
                                   std::int64_t contentLength, bool& accept) {
        HeadersReceived(sender, rawHeaders, statusCode, contentType, contentLength, accept);
    };
    worker->ReportBody = [this](THttpThread& sender, std::string& body) {
        BodyReceived(sender, body);
    };
    worker->SetOnTerminate(
        [this](platform::Thread& sender) { WorkerTerminated(static_cast<THttpThread&>(sender)); });
    // Example: a TimeOut of -5 gives a deadline of now; 30 gives 30000 ticks ahead; anything above
    // 1728000 seconds is capped there, keeping the product within 32 bits.
    const int seconds = std::clamp(Request.TimeOut, 0, kMaxTimeOutSeconds);
    worker->Deadline = platform::GetTickCount() + static_cast<std::uint32_t>(seconds) * 1000u;
    worker->SetFreeOnTerminate(true);
    Thread = worker;
    worker->Resume();
    Running = true;
}

void THttpGet::AbortFetch() {
    if (!Running) {
        return;
    }
    // Running is cleared first, so a second AbortFetch does nothing; Thread stays set until the
    // termination handler clears it.
    Running = false;
    Thread->Abort();
}

void THttpGet::StatusReceived(THttpThread&, int statusCode) {
    StatusCode = statusCode;
}

void THttpGet::HeadersReceived(THttpThread& sender, const std::string& rawHeaders, int statusCode,
                               const std::string& contentType, std::int64_t contentLength,
                               bool& accept) {
    ContentLength = contentLength;
    ContentType = contentType;
    RawHeaders = rawHeaders;
    FinalUrl = sender.FinalUrl;
    if (OnHeaders) {
        OnHeaders(sender, CrackUrl.GetUrl(), RawHeaders, statusCode, contentType, contentLength,
                  Depth, accept);
    }
}

void THttpGet::BodyReceived(THttpThread& sender, std::string& body) {
    ContentType = sender.ContentType;  // a rendered page is UTF-8 from here on
    Body = std::move(body);
}

void THttpGet::WorkerTerminated(THttpThread& sender) {
    Succeeded = sender.Succeeded;
    Rejected = sender.Rejected;
    FailReason = sender.FailReason;
    Failure = sender.Failure;
    RenderNote = sender.RenderNote;
    Running = false;
    State = slotFinished;
    // The worker frees itself after this, so the pointer is dropped here; OnFinished runs last so
    // it sees every result already copied.
    Thread = nullptr;
    if (OnFinished) {
        OnFinished();
    }
}

}  // namespace korvel::scanner
