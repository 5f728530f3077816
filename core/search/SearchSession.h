#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/downloads/DownloadRunner.h"
#include "core/rows/PictureRows.h"
#include "core/search/SearchFlow.h"
#include "core/search/SearchState.h"
#include "core/search/SizeRequest.h"
#include "core/search/SizeWorkers.h"
#include "core/settings/CrawlSettings.h"
#include "core/settings/Settings.h"
#include "core/timers/IntervalTimer.h"
#include "downloadbar/TDownBar.h"
#include "platform/ConnectionShare.h"
#include "platform/Dispatcher.h"
#include "platform/MessageHook.h"
#include "platform/RequestContext.h"
#include "scanner/HttpScan.h"

namespace korvel::core {

// One link that the scanner reported, as one record (the scanner's own
// OnLinkFound event carries it as twelve arguments).
struct FoundLinkRecord {
    std::string urlFound;
    std::string typeLink;
    std::string fromUrl;
    std::string hostName;
    std::string urlPath;
    std::string urlPathWithFile;
    std::string extraInfos;
    char hrefOrSrc = ' ';
    int countArea = 0;
};

// A search and its downloads, wired in one place for both programs: the
// scanner component, the size requests with their workers, the search flow,
// the picture rows and the download runner. The window and korvel-cli only
// start and stop, observe the rows and progress, and show them. Main thread.
//
// Built in steps, as the window is: the scanner, sizes and rows at once;
// the flow when the settings are open (UseSettings); the runner when the
// front end has a bar and a timer for it (EnableDownloads).
class SearchSession {
public:
    SearchSession(platform::Dispatcher& dispatcher, platform::MessageHook messageHook,
                  int sizeWorkers = SizeWorkers::kDefaultWorkers);
    // Close, then the rows go.
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    // The settings the flow reads (they must outlive the session); makes the
    // search flow.
    void UseSettings(const Settings& settings);
    // The bar and timer of one-at-a-time passes (they must outlive the
    // session); makes the download runner. After UseSettings.
    void EnableDownloads(downloadbar::TDownBar& bar, IntervalTimer& timer);
    // Stops and waits for a pass still running, and lets go of the runner
    // before its bar and timer go.
    void DisableDownloads() { runner_.reset(); }

    // The search flow's start (see SearchFlow::StartSearch), after the
    // crawl settings are read and a new policy made for the search's page
    // fetches, size requests and downloads. False, with the reason shown
    // through the message hook, when the cookies file cannot be read.
    // A start made begins a new search state.
    bool StartSearch(std::string& urlText);
    // A search that goes on (a job): the crawl settings are read and a
    // policy made as at a start. False, with the reason shown, as StartSearch.
    // `startUrl` is the job's start address: its server is the one the
    // credentials go to.
    bool PrepareResume(const std::string& startUrl) { return ApplyCrawlSettings(startUrl); }
    // The crawl settings of every later search, in place of those the
    // settings file holds (korvel-cli gives its options parsed once).
    void FixCrawlSettings(CrawlSettings crawl) { fixedCrawl_ = std::move(crawl); }
    // Asks the running scan to end (not waiting for it).
    void StopSearch();
    // The scanner still works (a stopped search until its end has come).
    bool Searching() const;
    // Stops the search and starts a download pass (none when one runs).
    bool StartDownloads();
    // Stops the running pass and the passes the timer would start; the
    // files in progress stay pending, their partial files kept for a resume.
    void StopDownloads();
    // Makes the failed rows of `keys` pending again and has a pass take them.
    // The number of rows made pending.
    int RetryRows(const std::vector<std::uint64_t>& keys);

    // The last search's state and figures.
    SearchState& State() { return state_; }
    // Shutting down: stops and waits for a download pass, writes the
    // search's cookies when asked to, then lets go of the flow (and its size
    // workers) and the scanner. The rows stay, for
    // their observers to leave them; nothing else may be used afterwards.
    void Close();

    scanner::THttpScan& Scan() { return *scan_; }
    SizeRequest& Sizes() { return sizes_; }
    PictureRows& Rows() { return rows_; }
    SearchFlow& Flow() { return *flow_; }
    bool HasFlow() const { return flow_ != nullptr; }
    DownloadRunner& Runner() { return *runner_; }
    bool HasRunner() const { return runner_ != nullptr; }
    // The policy of the last search started (none before).
    const std::shared_ptr<platform::CrawlPolicy>& Policy() const { return context_.policy; }
    // The connections, look-ups and TLS sessions that the page fetches,
    // size requests and downloads of the last search started share (none
    // before); a new search starts a new share, so that a host that failed
    // to resolve is tried again.
    const std::shared_ptr<platform::ConnectionShare>& Share() const { return context_.share; }
    // The request context of the last search started: what its page
    // fetches, size requests and downloads all carry.
    const platform::RequestContext& Context() const { return context_; }
    // Diagnostics: libcurl's informational lines of every later search's
    // transfers (see ConnectionShare::SetTrace), from their threads.
    void SetConnectionTrace(platform::ConnectionShare::TraceFunction trace) {
        connectionTrace_ = std::move(trace);
    }
    // Writes the cookies of the search to the SaveCookiesFile setting's file,
    // if any; a refusal is shown through the message hook.
    void SaveCookies();

    // Every link the scanner reports, as a record, before the flow looks at
    // it; an exception leaves the link without a row. The scanner's own
    // OnLinkFound slot is the session's: assigning it unwires the rows.
    std::function<void(const FoundLinkRecord& link)> OnLinkFound;
    // Wraps the session's handling of each found link (the window runs it
    // under its general error report); empty runs it as it stands.
    std::function<void(const std::function<void()>& handle)> GuardLinkFound;

private:
    void LinkFound(const FoundLinkRecord& link);
    bool ApplyCrawlSettings(const std::string& startUrl);
    bool MakeBrowser();
    // The search's request context, for the runner's passes.
    void PassRequestContext();

    platform::Dispatcher& dispatcher_;
    platform::MessageHook messageHook_;
    CrawlSettings crawl_;
    std::optional<CrawlSettings> fixedCrawl_;
    platform::RequestContext context_;  // the last search's; its policy and share
    platform::ConnectionShare::TraceFunction connectionTrace_;
    std::unique_ptr<scanner::THttpScan> scan_;
    SizeRequest sizes_;
    PictureRows rows_;
    const int sizeWorkers_;
    std::unique_ptr<SearchFlow> flow_;
    std::unique_ptr<DownloadRunner> runner_;
    SearchState state_;
};

}  // namespace korvel::core
