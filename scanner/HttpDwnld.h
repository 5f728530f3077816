#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatcher.h"
#include "scanner/HttpGet.h"
#include "scanner/RequestSettings.h"
#include "scanner/ScanTypes.h"
#include "scanner/ScanWake.h"
#include "scanner/UrlInQueue.h"

namespace korvel::scanner {

class THttpThread;

// The fetch scheduler: turns a queue of URLs into parallel page fetches,
// one fetch slot (THttpGet) per worker. It runs entirely on the main thread:
// the scan loop calls Pump and IsBusy once per tick, and the workers report
// through the dispatcher, so nothing here needs a lock.
class THttpDwnld : public TObject {
public:
    using TPageDoneEvent = std::function<void(THttpDwnld& Sender, THttpGet& Page)>;
    using TFetchErrorEvent =
        std::function<void(THttpDwnld& Sender, int Mode, const std::string& Url, int StatusCode,
                           const std::string& Message, const std::string& Referer)>;
    using TLogLineEvent = std::function<void(THttpDwnld& Sender, const std::string& Text)>;
    using THeadersEvent = std::function<void(THttpThread& Worker, int Mode, const std::string& Url,
                                             const std::string& RawHeaders, int StatusCode,
                                             const std::string& ContentType,
                                             std::int64_t ContentLength, int Depth, bool& Accept)>;
    using TActiveChangeEvent = std::function<void(THttpDwnld& Sender, bool Active)>;
    using TStatisticsEvent =
        std::function<void(THttpDwnld& Sender, int Mode, int InQueue, int Downloading,
                           int ToAnalyze, int Done, int Retries, int Errors)>;

    // What the scheduler fetches (Mode, handed to every callback).
    enum TFetchMode : int {
        modeAnyContent = 0,  // every content type is read
        modePages = 1,       // page crawling: only content types containing "htm"
    };

    // How long the scheduler must have had nothing queued, running or
    // waiting to be handled before IsBusy reports the end. Zero: the first
    // quiet pass after the last change ends the crawl.
    static constexpr std::chrono::milliseconds kIdleTime{0};

    explicit THttpDwnld(platform::Dispatcher& dispatcher);
    // Frees every slot (a worker still running is cut loose) and the queue.
    ~THttpDwnld() override;
    THttpDwnld(const THttpDwnld&) = delete;
    THttpDwnld& operator=(const THttpDwnld&) = delete;

    // Queues a URL; while stopped it is dropped. The first URL of a crawl
    // resets the counters and makes the scheduler active. Always true.
    // NextChain: see TUrlObject.
    bool Enqueue(const std::string& Url, const std::string& Referer, int Depth, int RetryCount,
                 int NextChain = 0);
    int QueueCount() const { return queue_.Count(); }
    // The URLs waiting for a slot, oldest first.
    const TUrlInQueue& Queue() const { return queue_; }
    // The pages of this crawl that failed on every try (no answer, a cut
    // body, a 5xx), oldest first: a crawl kept as a job tries them again
    // when it goes on. Pages that failed for good (past the size limit)
    // and pages the server answered with an error status are not among them.
    const TUrlInQueue& FailedPages() const { return failed_; }

    void Reset();
    void SetActive(bool Value);
    // True aborts every running fetch; later passes drop the queue.
    void SetStopped(bool Value);
    bool Active() const { return active_; }
    bool Stopped() const { return stopped_; }

    // One scheduling pass: starts queued fetches in free slots, hands on
    // what the slots have finished and refills the slots that freed.
    void Pump();
    // False on a pass without change once nothing has been queued, running
    // or waiting for kIdleTime; reports the counters when they changed.
    bool IsBusy();
    // Passes run since construction (tests look at what the loop did).
    long PassCount() const { return passCount_; }
    // Signalled when a fetch ends, a URL is queued, a stop is asked or a
    // pass changed the counters; the scan thread waits on it.
    const std::shared_ptr<TScanWake>& Wake() const { return wake_; }

    int PagesDone() const { return pagesDone_; }
    int Failures() const { return failures_; }
    int RetriesDone() const { return retriesDone_; }
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    THttpGet& Slot(int Index) { return *slots_.at(Index); }

    // Settings, written by the owner.
    TRequestSettings Request;     // handed whole to each fetch slot
    int ConcurrentDownloads = 3;  // number of fetch slots
    int DepthSearchLevel = 2;     // stored for the link processor
    std::string LocalRoot;        // passed to every crack
    bool LeavesFirst = false;     // take the deepest queued URL first
    int Retries = 3;              // retries of a failed fetch
    int Mode = modeAnyContent;    // a TFetchMode

    // Callbacks; each fires only when set, always on the main thread.
    TPageDoneEvent OnPageDone;
    TFetchErrorEvent OnFetchError;
    TLogLineEvent OnLogLine;
    THeadersEvent OnHeaders;
    TActiveChangeEvent OnActiveChange;
    TStatisticsEvent OnStatistics;

private:
    void ResizeSlots();
    void StartSlot(int Index);
    // Queue position of the next URL to fetch.
    int NextQueuePosition() const;
    // With a policy: the position of the next URL whose host may have a
    // request now (its turn taken), -1 when every queued host must wait.
    int PositionThatMayGo();
    void HandleSucceeded(THttpGet& Slot);
    void HandleFailed(THttpGet& Slot);
    // Hands on a slot whose worker has ended, in the pass that saw it.
    void HandleFinished(THttpGet& Slot);
    // Fires OnStatistics when a counter differs from its last report;
    // true when it did.
    bool ReportStatistics();
    // A slot's headers report: refuses what is not HTML in page mode.
    void RelayHeaders(THttpThread& Worker, const std::string& Url, const std::string& RawHeaders,
                      int StatusCode, const std::string& ContentType, std::int64_t ContentLength,
                      int Depth, bool& Accept);
    void Log(const std::string& Text);

    platform::Dispatcher& dispatcher_;
    std::vector<std::unique_ptr<THttpGet>> slots_;
    TUrlInQueue queue_;
    TUrlInQueue failed_;
    std::array<int, 6> lastReported_{};
    bool stopped_ = false;
    bool active_ = false;
    int pagesDone_ = 0;
    int failures_ = 0;
    int retriesDone_ = 0;
    std::shared_ptr<TScanWake> wake_ = std::make_shared<TScanWake>();
    std::chrono::steady_clock::time_point lastBusy_ = std::chrono::steady_clock::now();
    long passCount_ = 0;
};

}  // namespace korvel::scanner
