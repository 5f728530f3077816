/*
 * Runs one HTTP or FTP download at a time for the bar and mirrors its progress into a GaugeState
 * that a GaugeView is told of. Setters and progress callbacks change the gauge through
 * ChangeGauge, under gaugeMutex_. The download entry points store their arguments, arm stop_, run
 * an HttpDownload or FtpDownload built from them and the settings, and keep its error and saved
 * content. After each run the gauge position goes back to 0.
 */
#include "downloadbar/TDownBar.h"

#include "downloadbar/FtpDownload.h"
#include "downloadbar/HttpDownload.h"

namespace korvel::downloadbar {

TDownBar::TDownBar(GaugeView* view) : view_(view) {}

void TDownBar::SetGaugeView(GaugeView* view) {
    std::lock_guard lock(gaugeMutex_);
    view_ = view;
}

GaugeState TDownBar::Gauge() const {
    std::lock_guard lock(gaugeMutex_);
    return gauge_;
}

// Applies a change and shows the result; the view is told outside the lock.
void TDownBar::ChangeGauge(const std::function<void(GaugeState&)>& change) {
    // The copy is taken under the lock, so the view gets the state as this change left it, even if
    // another thread changes the gauge just after.
    GaugeState copy;
    GaugeView* view = nullptr;
    {
        std::lock_guard lock(gaugeMutex_);
        change(gauge_);
        copy = gauge_;
        view = view_;
    }
    if (view != nullptr) {
        view->GaugeChanged(copy);
    }
}

void TDownBar::SetKind(TGaugeKind value) {
    ChangeGauge([value](GaugeState& gauge) { gauge.kind = value; });
}

void TDownBar::SetShowText(bool value) {
    ChangeGauge([value](GaugeState& gauge) { gauge.showText = value; });
}

void TDownBar::SetBorderStyle(TBorderStyle value) {
    ChangeGauge([value](GaugeState& gauge) { gauge.borderStyle = value; });
}

void TDownBar::SetForeColor(TColor value) {
    ChangeGauge([value](GaugeState& gauge) { gauge.foreColor = value; });
}

void TDownBar::SetBackColor(TColor value) {
    ChangeGauge([value](GaugeState& gauge) { gauge.backColor = value; });
}

void TDownBar::SetReadTimeout(std::chrono::milliseconds value) {
    // A zero or negative timeout is ignored, and the one set before stays.
    if (value.count() > 0) {
        settings_.ReadTimeout = value;
    }
}

void TDownBar::SetSettings(const TDownBarSettings& value) {
    // The whole settings are replaced, but a non-positive ReadTimeout in them keeps the current
    // one, as in SetReadTimeout.
    const auto readTimeout = settings_.ReadTimeout;
    settings_ = value;
    if (value.ReadTimeout.count() <= 0) {
        settings_.ReadTimeout = readTimeout;
    }
}

// Cleared first and the pass's flag read after: a cancel raised meanwhile is
// either seen here or followed by its Stop, which then lands after the clear.
void TDownBar::ArmStop() {
    stop_.store(false);
    // passCancel_ may be null; when it points to a raised flag, stop_ is raised before the
    // download starts.
    const std::atomic<bool>* cancel = passCancel_.load();
    if (cancel != nullptr && cancel->load()) {
        stop_.store(true);
    }
}

TransferReport TDownBar::MakeReport() {
    TransferReport report;
    // started resets the gauge to position 0 of a new maximum. progressed calls onProgress_ first,
    // when it is set, and then moves the gauge.
    report.started = [this](std::int64_t maximum) {
        ChangeGauge([maximum](GaugeState& gauge) {
            gauge.maximum = maximum;
            gauge.position = 0;
        });
    };
    report.progressed = [this](std::int64_t position, std::int64_t maximum) {
        if (onProgress_) {
            onProgress_(position, maximum);
        }
        ChangeGauge([position](GaugeState& gauge) { gauge.position = position; });
    };
    return report;
}

bool TDownBar::HttpDownLoad(const std::string& HttpServerFileName, const std::string& LocalFileName,
                            int HttpServerPort, bool HttpIsProxy, const std::string& HttpProxyHost,
                            int HttpProxyPort, const std::string& HttpProxyUserName,
                            const std::string& HttpProxyPassWord) {
    httpServerFileName_ = HttpServerFileName;
    localFileName_ = LocalFileName;
    // A port of 0 means a default: 80 for the server and 8080 for the proxy.
    settings_.HttpServerPort = HttpServerPort == 0 ? 80 : HttpServerPort;
    settings_.HttpIsProxy = HttpIsProxy;
    settings_.Context.proxy = {
        HttpIsProxy ? platform::ProxyMode::UseProxy : platform::ProxyMode::Direct, HttpProxyHost,
        HttpProxyPort == 0 ? 8080 : HttpProxyPort, HttpProxyUserName, HttpProxyPassWord};
    return HttpIsDownLoad();
}

bool TDownBar::HttpIsDownLoad() {
    ArmStop();
    // The download takes stop_, so raising it during Run can reach the download. It also takes
    // kept_, shared from one call to the next.
    HttpDownload download({httpServerFileName_, localFileName_, settings_, remote_}, stop_,
                          MakeReport(), kept_);
    const bool result = download.Run();
    lastError_ = result ? "" : download.Error();
    // On failure, SavedContent{} replaces whatever an earlier success left.
    lastContent_ = result ? download.Content() : SavedContent{};
    ChangeGauge([](GaugeState& gauge) { gauge.position = 0; });
    return result;
}

bool TDownBar::FtpDownLoad(const std::string& FtpServerHost, const std::string& FtpUserName,
                           const std::string& FtpPassWord, int FtpServerPort,
                           const std::string& FtpServerDir, const std::string& FtpServerFileName,
                           const std::string& LocalFileName) {
    ftpServerHost_ = FtpServerHost;
    ftpUserName_ = FtpUserName;
    ftpPassWord_ = FtpPassWord;
    ftpServerPort_ = FtpServerPort == 0 ? 21 : FtpServerPort;
    // An empty directory becomes "\" as written, and port 0 becomes 21.
    ftpServerDir_ = FtpServerDir.empty() ? "\\" : FtpServerDir;
    ftpServerFileName_ = FtpServerFileName;
    localFileName_ = LocalFileName;
    return FtpIsDownLoad();
}

bool TDownBar::FtpIsDownLoad() {
    ArmStop();
    FtpDownloadSettings settings;
    settings.host = ftpServerHost_;
    settings.port = ftpServerPort_;
    settings.user = ftpUserName_;
    settings.password = ftpPassWord_;
    settings.directory = ftpServerDir_;
    settings.fileName = ftpServerFileName_;
    settings.localFile = localFileName_;
    // Only ReadTimeout is taken from settings_; the proxy there is not passed. lastContent_ is
    // emptied after every FTP run.
    settings.readTimeout = settings_.ReadTimeout;
    FtpDownload download(std::move(settings), stop_, MakeReport());
    const bool result = download.Run();
    lastError_ = result ? "" : download.Error();
    lastContent_ = {};
    ChangeGauge([](GaugeState& gauge) { gauge.position = 0; });
    return result;
}

}  // namespace korvel::downloadbar
