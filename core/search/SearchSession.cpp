#include "core/search/SearchSession.h"

#include "core/downloads/PassRules.h"
#include "platform/AsciiText.h"
#include "platform/UrlParts.h"
#include "platform/browser/Browser.h"
#include "scanner/ScanImpl.h"

namespace korvel::core {

SearchSession::SearchSession(platform::Dispatcher& dispatcher, platform::MessageHook messageHook,
                             int sizeWorkers)
    : dispatcher_(dispatcher),
      messageHook_(messageHook),
      scan_(std::make_unique<scanner::THttpScan>(dispatcher, std::move(messageHook))),
      rows_(dispatcher),
      sizeWorkers_(sizeWorkers) {
    scan_->OnLinkFound = [this](scanner::TObject&, const std::string& urlFound,
                                const std::string& typeLink, const std::string& fromUrl,
                                const std::string& hostName, const std::string& urlPath,
                                const std::string& urlPathWithFile, const std::string& extraInfos,
                                std::string&, char hrefOrSrc, int countArea, bool&) {
        const FoundLinkRecord link{urlFound,        typeLink,   fromUrl,   hostName, urlPath,
                                   urlPathWithFile, extraInfos, hrefOrSrc, countArea};
        if (GuardLinkFound) {
            GuardLinkFound([&] { LinkFound(link); });
        } else {
            LinkFound(link);
        }
    };
    // A thumbnail's row names its full-size picture.
    scan_->OnFullSizeFound = [this](scanner::TObject&, const std::string& thumbnailUrl,
                                    const std::string& fullSizeUrl) {
        if (flow_) {
            flow_->FullSizeFound(thumbnailUrl, fullSizeUrl);
        }
    };
    // The search state's figures and end. korvel-cli, which prints these
    // events, takes the slots over for itself.
    scan_->OnUpdatedStats = [this](scanner::TObject&, int inQueue, int downloading, int toAnalyze,
                                   int done, int,
                                   int) { state_.Stats(inQueue, downloading, toAnalyze, done); };
    scan_->OnWorking = [this](scanner::TObject&, bool working) {
        if (!working) {
            state_.Ended(SearchState::Clock::now());
        }
    };
}

SearchSession::~SearchSession() {
    Close();
}

void SearchSession::Close() {
    // A running pass is stopped (its partial file stays for the next resume)
    // and waited for before what it reads goes.
    runner_.reset();
    SaveCookies();
    flow_.reset();
    scan_.reset();
}

void SearchSession::UseSettings(const Settings& settings) {
    flow_ = std::make_unique<SearchFlow>(*scan_, settings, sizes_, rows_, sizeWorkers_);
}

void SearchSession::EnableDownloads(downloadbar::TDownBar& bar, IntervalTimer& timer) {
    runner_ =
        std::make_unique<DownloadRunner>(dispatcher_, rows_, flow_->GetSettings(), bar, timer);
    // Before the first search the bars keep their own context.
    if (context_.share) {
        PassRequestContext();
    }
}

bool SearchSession::StartSearch(std::string& urlText) {
    const std::string startUrl =
        urlText.find("://") == std::string::npos ? "http://" + urlText : urlText;
    if (!ApplyCrawlSettings(startUrl) || !flow_->StartSearch(urlText)) {
        return false;
    }
    state_.Started(SearchState::Clock::now());
    return true;
}

// Read at every search start, so that a changed setting applies to the next
// search; the site's cookies live as long as the search's policy.
bool SearchSession::ApplyCrawlSettings(const std::string& startUrl) {
    SaveCookies();  // the last search's, before they go
    crawl_ = fixedCrawl_ ? *fixedCrawl_ : ReadCrawlSettings(flow_->GetSettings());
    // The search's request context: the proxy, credentials and CA file set
    // on the scanner, the user's agent (empty: each kind's own) and header
    // lines, and a new policy and share. Every request kind takes it whole.
    context_ = scan_->RequestContext();
    context_.agent = crawl_.userAgent;
    context_.headers = crawl_.headers;
    // The user name and password are the start server's, never another's.
    context_.credentialsOrigin = platform::UrlOrigin(startUrl);
    // robots.txt groups are those of the page fetches' agent.
    const std::string robotsAgent =
        crawl_.userAgent.empty() ? scanner::TRequestSettings::kDefaultAgent : crawl_.userAgent;
    std::string error;
    if (!MakeCrawlPolicy(crawl_, robotsAgent, context_.policy, error)) {
        platform::ShowMessage(messageHook_, error);
        return false;
    }
    // One share per search; requests still running from the last search
    // keep theirs until they end.
    context_.share = std::make_shared<platform::ConnectionShare>();
    if (connectionTrace_) {
        context_.share->SetTrace(connectionTrace_);
    }
    if (!MakeBrowser()) {
        return false;
    }
    scan_->SetRequestContext(context_);
    // A pixel minimum needs each picture's first bytes; without one the
    // size question stays a HEAD.
    sizes_.SetRequestSettings({context_, ReadPixelMinimum(flow_->GetSettings()).Any()});
    PassRequestContext();
    return true;
}

// The search's own browser when rendering is asked for; it starts with the
// first page. False, having said so, when no browser is installed.
bool SearchSession::MakeBrowser() {
    context_.browser.reset();
    if (!crawl_.render) {
        return true;
    }
    platform::browser::BrowserOptions options;
    options.executable = platform::browser::FindBrowserExecutable();
    if (options.executable.empty()) {
        platform::ShowMessage(messageHook_,
                              std::string("rendering pages needs a headless browser, and none is "
                                          "installed: install the package ") +
                                  platform::browser::kBrowserPackage + " (no " +
                                  platform::browser::kBrowserPackage + " on PATH)");
        return false;
    }
    options.switches = platform::browser::BrowserSwitches(context_);
    options.pages = crawl_.renderPages;
    options.budget = std::chrono::seconds(crawl_.renderSeconds);
    context_.browser = std::make_shared<platform::browser::Browser>(std::move(options));
    return true;
}

void SearchSession::PassRequestContext() {
    if (runner_) {
        runner_->SetRequestContext(context_);
    }
}

void SearchSession::SaveCookies() {
    if (!context_.policy || crawl_.saveCookiesFile.empty()) {
        return;
    }
    std::string error;
    if (!platform::WriteCookiesFile(crawl_.saveCookiesFile, context_.policy->Cookies().Records(),
                                    error)) {
        platform::ShowMessage(messageHook_, error);
    }
}

void SearchSession::StopSearch() {
    if (Searching()) {
        state_.StopRequested();
    }
    scan_->Stop();
}

bool SearchSession::Searching() const {
    return scan_ && scan_->Impl().Running;
}

void SearchSession::StopDownloads() {
    runner_->StopPasses();
}

int SearchSession::RetryRows(const std::vector<std::uint64_t>& keys) {
    int retried = 0;
    for (const auto key : keys) {
        const auto row = rows_.Get(key);
        if (!row || row->state != RowState::rowFailed) {
            continue;
        }
        rows_.Update(key, [](PictureRow& r) {
            r.state = RowState::rowPending;
            r.reason.clear();
        });
        ++retried;
    }
    if (retried > 0) {
        runner_->StartSoon();
    }
    return retried;
}

bool SearchSession::StartDownloads() {
    scan_->Stop();
    return runner_->StartPass();
}

void SearchSession::LinkFound(const FoundLinkRecord& link) {
    if (OnLinkFound) {
        OnLinkFound(link);
    }
    // Reports that come before the settings are open make no row.
    if (flow_) {
        const bool picture = flow_->LinkFound(link.urlFound, link.hrefOrSrc);
        state_.LinkFound(platform::UrlAuthority(link.fromUrl), picture);
    }
}

}  // namespace korvel::core
