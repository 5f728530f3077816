#pragma once

#include <memory>
#include <string>

#include "platform/Dispatcher.h"
#include "platform/MessageHook.h"
#include "scanner/RequestSettings.h"
#include "scanner/ScanState.h"
#include "scanner/ScanTypes.h"

namespace korvel::scanner {

class TImpl;

// The site scanner component: crawls from StartingUrl to DepthSearchLevel
// with ConcurrentDownloads page fetches in parallel and reports every link
// it meets through OnLinkFound. All of it runs on the main thread of the
// dispatcher it is given; its events fire there.
class THttpScan : public TObject {
public:
    static constexpr const char* kVersion = "v4.2 (build 4.2.1)";
    // The depth of a new scanner, kept while no valid depth is set.
    static constexpr int kDefaultDepthSearchLevel = 3;

    // Touches neither the network nor any file. Start-up checks are shown
    // through messageHook (stderr when empty).
    explicit THttpScan(platform::Dispatcher& dispatcher, platform::MessageHook messageHook = {});
    // Stops a running scan and waits for its end while processing the
    // dispatcher's work, then frees everything.
    ~THttpScan() override;
    THttpScan(const THttpScan&) = delete;
    THttpScan& operator=(const THttpScan&) = delete;

    // Begins a scan from StartingUrl. True when it started; false when it
    // was refused (a scan runs, or a check failed and its message was shown).
    bool Start();
    // While idle: a non-empty Url becomes StartingUrl, then Start.
    bool StartWithUrl(const std::string& Url);
    // Where the crawl stands: its visited URLs and hosts, and the URLs it
    // still has to fetch, those in the slots' hands and the pages that
    // failed on every try included. Once a scan has ended: empty, or, when
    // pages failed, what it had met and those pages, to be fetched again.
    TScanState ExportState() const;
    // While idle: goes on with a crawl from StartingUrl's scan as `State`
    // left it (visited lists restored, its queue queued with their depths)
    // instead of queueing StartingUrl. The checks of Start apply. False when
    // refused or when the state's queue is empty.
    bool StartWithState(const TScanState& State);
    // Asks the running scan to end; true when the request was passed on.
    bool Stop();
    // Replaces LimiterKeywords with the lower-cased lines of Text, sorted.
    void SetLimiterKeywords(const std::string& Text);

    void SetMessageHook(platform::MessageHook messageHook);

    // Published properties. Setters ignore out-of-range values.
    const std::string& Agent() const;
    void SetAgent(const std::string& Value);
    bool AllowRedirect() const;
    void SetAllowRedirect(bool Value);
    // True: links only from href, src, value paths, base href and popup
    // calls, as sites were read before srcset, lazy loading and CSS pictures.
    bool Classic() const;
    void SetClassic(bool Value);
    // True: of each srcset only the largest candidate is reported.
    bool LargestSrcsetOnly() const;
    void SetLargestSrcsetOnly(bool Value);
    // The pages of one chain of "next page" links followed at the depth of
    // its first page; 0: a next link is followed as any other link.
    int NextPages() const;
    void SetNextPages(int Value);  // ignores values below 0
    // True: a thumbnail whose full-size picture is known is not reported
    // (OnFullSizeFound still names the pair).
    bool FullSizeOnly() const;
    void SetFullSizeOnly(bool Value);
    int ConcurrentDownloads() const;
    void SetConcurrentDownloads(int Value);  // ignores 0 or less
    int DepthSearchLevel() const;
    void SetDepthSearchLevel(int Value);  // ignores 0 or less
    const std::string& FileOfResults() const;
    // A non-empty name without "/" goes into the current folder's "Download"
    // folder; an empty one writes no results file.
    void SetFileOfResults(const std::string& Value);
    int HttpPort() const;
    void SetHttpPort(int Value);
    bool KeywordsFilterEnabled() const;
    void SetKeywordsFilterEnabled(bool Value);
    bool KeywordsLimiterEnabled() const;
    void SetKeywordsLimiterEnabled(bool Value);
    bool LeavesFirst() const;
    void SetLeavesFirst(bool Value);
    TLinkReport LinkReport() const;
    void SetLinkReport(TLinkReport Value);
    TLinkScan LinkScan() const;
    void SetLinkScan(TLinkScan Value);
    bool LogsEnabled() const;
    void SetLogsEnabled(bool Value);
    int MaxQueueSize() const;
    void SetMaxQueueSize(int Value);  // ignores values below 10
    const std::string& Password() const;
    void SetPassword(const std::string& Value);
    const std::string& ProxyAddress() const;
    void SetProxyAddress(const std::string& Value);
    const std::string& ProxyPassword() const;
    void SetProxyPassword(const std::string& Value);
    int ProxyPort() const;
    void SetProxyPort(int Value);
    TProxyType ProxyType() const;
    void SetProxyType(TProxyType Value);
    const std::string& ProxyUser() const;
    void SetProxyUser(const std::string& Value);
    const std::string& Referer() const;
    void SetReferer(const std::string& Value);
    int Retries() const;
    void SetRetries(int Value);  // ignores 0 or less
    bool SeekRobotsTxt() const;
    void SetSeekRobotsTxt(bool Value);
    const std::string& StartingUrl() const;
    void SetStartingUrl(const std::string& Value);
    int TimeOut() const;
    void SetTimeOut(int Value);  // seconds; ignores 0 or less
    // Every request setting at once (agent, credentials, proxy, time-out,
    // TLS); the properties above are views of it. A TimeOut of 0 or less
    // keeps the previous one.
    const TRequestSettings& RequestSettings() const;
    void SetRequestSettings(const TRequestSettings& Value);
    // The request context of the settings (the search's, whole), leaving
    // the time-out and page limit as they are.
    const platform::RequestContext& RequestContext() const;
    void SetRequestContext(const platform::RequestContext& Value);
    bool TypeFilterEnabled() const;
    void SetTypeFilterEnabled(bool Value);
    const std::string& UserName() const;
    void SetUserName(const std::string& Value);
    std::string Version() const { return kVersion; }
    void SetVersion(const std::string&) {}  // read-only; writes are ignored

    // Events; each fires only when assigned, always on the main thread.
    // Sender is this component, except for OnError and OnWorking, whose
    // Sender is the fetch scheduler.
    TOnError OnError;
    TOnLinkFound OnLinkFound;
    TOnLog OnLog;
    TOnMetaTag OnMetaTag;
    TOnPageReceived OnPageReceived;
    TOnUpdatedStats OnUpdatedStats;
    TOnWorking OnWorking;
    // Fired just before the thumbnail's OnLinkFound (or in its place, with
    // FullSizeOnly).
    TOnFullSizeFound OnFullSizeFound;

    // The implementation shared by the scan loop and the page processor.
    TImpl& Impl() { return *impl_; }
    const TImpl& Impl() const { return *impl_; }

private:
    // Start's checks and first queued URL; false when refused.
    bool StartChecked();
    // Start's first queued URLs when going on from a state.
    void QueueState(const TScanState& State);
    // The scheduler's activity changes: at the end of a crawl whose pages
    // failed, what ExportState gives from then on; cleared at a start.
    void KeepEndedCrawl(bool Active);

    platform::Dispatcher& dispatcher_;
    std::unique_ptr<TImpl> impl_;
    const TScanState* resumeState_ = nullptr;  // during StartWithState
    TScanState ended_;                         // see KeepEndedCrawl
};

}  // namespace korvel::scanner
