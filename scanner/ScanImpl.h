#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Dispatcher.h"
#include "platform/MessageHook.h"
#include "scanner/CrackUrl.h"
#include "scanner/HttpDwnld.h"
#include "scanner/QuickSortStringList.h"
#include "scanner/RequestSettings.h"
#include "scanner/ResultsFile.h"
#include "scanner/ScanTypes.h"
#include "scanner/ThumbnailLinks.h"

namespace korvel::scanner {

class THttpScan;
class THttpGet;
class THttpThread;
class TDwnldThread;

// Everything a crawl needs, owned by one THttpScan: the property copies, the
// visited lists, the keyword and type lists, the results file and the fetch
// scheduler. Touched on the main thread only, so there is no lock; re-entry
// through message processing is guarded by Running, Starting and Stopping.
class TImpl : public TObject {
public:
    static constexpr const char* kDefaultResultsFileName = "thttpscan_results.txt";

    // The page processor: called for each page received with status 200.
    using TPageProcessor = std::function<void(TImpl& Impl, THttpDwnld& Sender, THttpGet& Page)>;

    TImpl(THttpScan& Owner, platform::Dispatcher& dispatcher);
    // Closes a results file still open; the owner has ended the scan first.
    ~TImpl() override;
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    // Agent, credentials, proxy, time-out and TLS of every page fetch; the
    // scheduler holds a copy, replaced whole by SendRequestSettings.
    TRequestSettings Request;
    bool AllowRedirect = true;
    bool Classic = false;            // only the classic link markup
    bool LargestSrcsetOnly = false;  // of a srcset only its largest candidate
    // Pages of one chain of next links followed at the depth of its first
    // page (0: a next link is any other link).
    int NextPages = 200;
    bool FullSizeOnly = false;           // a thumbnail of a known full-size picture is not reported
    TGalleryLinks Gallery;               // this scan's; emptied at its start and end
    TCrackUrl StartUrlParts;             // the starting URL, cracked by Start
    TDwnldThread* ScanThread = nullptr;  // while the scan runs; it frees itself
    bool Running = false;                // set by Start, cleared by ScanThreadDone
    std::string ResultsFileName = kDefaultResultsFileName;
    TQuickSortStringList VisitedHosts;  // hosts met in this scan
    TResultsFile ResultsFile;
    std::unique_ptr<THttpDwnld> Scheduler;  // never null
    THttpScan& Component;                   // Sender of the component's events
    TQuickSortStringList FilterKeywords;    // dropped when KeywordsFilterEnabled
    bool KeywordsFilterEnabled = false;
    TQuickSortStringList LimiterKeywords;  // required when KeywordsLimiterEnabled
    bool KeywordsLimiterEnabled = false;
    TLinkReport LinkReport = TLinkReport::reportAllLinks;
    TLinkScan LinkScan = TLinkScan::scanAllLinks;
    bool LogsEnabled = false;
    int MaxQueueSize = 5000;
    // New links taken from one page; the rest of a page past it is dropped
    // with a message. A million links held a gigabyte and more.
    static constexpr int kDefaultMaxLinksPerPage = 100000;
    int MaxLinksPerPage = kDefaultMaxLinksPerPage;
    int HttpPort = 80;
    std::string Referer;
    int Retries = 3;
    bool SeekRobotsTxt = false;
    std::string StartingUrl;
    bool Starting = false;             // a Start call is in progress
    bool Stopping = false;             // a Stop call is in progress
    TQuickSortStringList FilterTypes;  // types reported when TypeFilterEnabled
    bool TypeFilterEnabled = false;
    TQuickSortStringList VisitedUrls;  // every URL met; object 1 for a page, 0 otherwise

    // Where start-up checks and results-file failures are shown.
    platform::MessageHook MessageHook;
    // Runs for each page received with status 200 (the scheduler's
    // OnPageDone). Without one, pages are only reported by FirePageReceived.
    TPageProcessor PageProcessor;

    // Hands Request whole to the scheduler (its fetch slots copy it there).
    void SendRequestSettings() { Scheduler->Request = Request; }

    bool ResultsFileOpen() const { return ResultsFile.IsOpen(); }
    // Writes the results line that WriteToFile asks for after OnLinkFound:
    // "x" the standard line "type";"url", other text as it stands, empty
    // nothing. Only while the file is open.
    void WriteLinkResult(const std::string& TypeLink, const std::string& UrlFound,
                         const std::string& WriteToFile);
    // Appends one line while the file is open. A failed write closes the
    // file and reports it once; the scan goes on without it.
    void WriteResultsLine(const std::string& Line);
    // Closes the results file if it is open; a failure is reported.
    void CloseResultsFile();
    void ShowMessage(const std::string& Text) const;

    // Fires OnPageReceived for a page (first step of page processing).
    void FirePageReceived(const THttpGet& Page);

    // The scan loop, run on the main thread.
    void ScanTick();
    void ScanThreadDone();

    // The scheduler's callbacks, forwarded to the component's events.
    void PageDone(THttpDwnld& Sender, THttpGet& Page);
    void RelayActiveChange(THttpDwnld& Sender, bool Active);
    void RelayStatistics(THttpDwnld& Sender, int Mode, int InQueue, int Downloading, int ToAnalyze,
                         int Done, int Retries_, int Errors);
    void RelayError(THttpDwnld& Sender, int Mode, const std::string& Url, int StatusCode,
                    const std::string& Message, const std::string& Referer_);
    void RelayLog(THttpDwnld& Sender, const std::string& Text);
    void RelayHeaders(THttpThread& Worker, int Mode, const std::string& Url,
                      const std::string& RawHeaders, int StatusCode, const std::string& ContentType,
                      std::int64_t ContentLength, int Depth, bool& Accept);
    // True: the scheduler's log lines reach OnLog (LogsEnabled).
    void InstallLogRelay(bool Install);

    platform::Dispatcher& GetDispatcher() { return dispatcher_; }

private:
    void ResultsFileFailed(const std::string& What);

    platform::Dispatcher& dispatcher_;
};

}  // namespace korvel::scanner
