/*
 * Ties a scan, its picture rows, the search flow and the download runner together. Links the scan
 * reports go through LinkFound, optionally run inside GuardLinkFound, to the OnLinkFound listener
 * and then to the flow. UseSettings must come before EnableDownloads, which reads the flow's
 * settings, and EnableDownloads before StartDownloads.
 */
#include "core/SearchSession.h"

namespace korvel::core {

SearchSession::SearchSession(platform::Dispatcher& dispatcher, platform::MessageHook messageHook,
                             int sizeWorkers)
    : dispatcher_(dispatcher),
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
            // The guard is handed a callable that runs LinkFound for this report.
            GuardLinkFound([&] { LinkFound(link); });
        } else {
            LinkFound(link);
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
    // The runner goes first because it reads the flow's settings; then the flow goes, which was
    // built on the scan.
    flow_.reset();
    scan_.reset();
}

void SearchSession::UseSettings(const Settings& settings) {
    flow_ = std::make_unique<SearchFlow>(*scan_, settings, sizes_, rows_, sizeWorkers_);
}

void SearchSession::EnableDownloads(downloadbar::TDownBar& bar, IntervalTimer& timer) {
    runner_ =
        std::make_unique<DownloadRunner>(dispatcher_, rows_, flow_->GetSettings(), bar, timer);
}

bool SearchSession::StartDownloads() {
    // The scan is stopped before the pass starts; the result is whether the runner began a pass.
    scan_->Stop();
    return runner_->StartPass();
}

void SearchSession::LinkFound(const FoundLinkRecord& link) {
    if (OnLinkFound) {
        OnLinkFound(link);
    }
    // Reports that come before the settings are open make no row.
    if (flow_) {
        flow_->LinkFound(link.urlFound, link.hrefOrSrc);
    }
}

}  // namespace korvel::core
