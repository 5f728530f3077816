// What the main window tells of its work: the search's state and figures in
// the status bar, the downloads' overall line and bar, the status of the
// rows, and a desktop notification when a search or the downloads end while
// the window is not active.
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

#include "app/DesktopNotifier.h"
#include "app/ListPanel.h"
#include "app/PictureListModel.h"
#include "app/ReasonTexts.h"
#include "app/StatusTexts.h"
#include "app/U_Main.h"
#include "app/widgets/GaugeWidget.h"
#include "core/downloads/DownloadPass.h"
#include "core/downloads/DownloadProgress.h"
#include "core/engine/DownloadBar.h"
#include "core/engine/ScanEngine.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingsFile.h"
#include "ui_Frm_Main.h"

namespace korvel::app {

namespace {

constexpr int kStatusPanel = 1;
constexpr int kFiguresPanel = 5;
// A start page that answers within this is not worth a word.
constexpr std::chrono::seconds kWaitShownAfter{3};

}  // namespace

// While searching, the figures panel follows the scanner; at the end the
// status text says done or stopped with the figures, and the figures
// panel is emptied. A start page that could not be fetched is said there
// and in a message, naming it. A job that goes on counts what its earlier
// runs found as well.
void TFrm_Main::SearchStateChanged() {
    const core::SearchState& state = session_->State();
    core::SearchFigures figures = state.Figures();
    figures.pagesFetched += carried_.pages;
    figures.picturesFound += carried_.pictures;
    const QString text = SearchStateText(state.Phase(), figures);
    if (state.Phase() == core::SearchPhase::searching) {
        if (!wasSearching_) {
            // The last search's end is no longer what the window does.
            ui_->StatusBar1->SetPanelText(kStatusPanel, QString());
            startFailure_.clear();
        }
        wasSearching_ = true;
        ui_->StatusBar1->SetPanelText(kFiguresPanel, text);
        return;
    }
    ui_->StatusBar1->SetPanelText(kFiguresPanel, QString());
    if (wasSearching_ && state.Phase() == core::SearchPhase::done && !startFailure_.empty()) {
        const QString failed = StartPageFailedText();
        ui_->StatusBar1->SetPanelText(kStatusPanel, failed);
        wasSearching_ = false;
        report_.Show(this, failed);
        return;
    }
    ui_->StatusBar1->SetPanelText(kStatusPanel, text);
    if (wasSearching_ && state.Phase() == core::SearchPhase::done) {
        NotifyIfInactive(QCoreApplication::translate("korvel::app::TFrm_Main", "搜索完成"), text);
    }
    wasSearching_ = false;
}

// The scanner could not fetch a page: kept when it is the start page.
void TFrm_Main::PageFailed(const std::string& url, std::uint32_t status,
                           const std::string& message) {
    if (url != session_->Scan().StartingUrl() || !startFailure_.empty()) {
        return;
    }
    std::string reason = message;
    // The address is said once, before the reason.
    if (reason.rfind(url + ": ", 0) == 0) {
        reason.erase(0, url.size() + 2);
    }
    if (reason.empty() || reason == "ERROR") {
        reason = status == 0 ? "no response" : "HTTP status " + std::to_string(status);
    } else if (status >= 300 && reason.find("status") == std::string::npos) {
        reason = "HTTP status " + std::to_string(status) + ": " + reason;
    }
    startFailure_ = reason;
}

QString TFrm_Main::StartPageFailedText() const {
    return QCoreApplication::translate("korvel::app::TFrm_Main", "无法获取起始页 %1：%2")
        .arg(QString::fromUtf8(core::MaskUrlPasswords(session_->Scan().StartingUrl())),
             ReasonText(core::MaskUrlPasswords(startFailure_), QStringLiteral("；")));
}

// A search that has fetched no page yet shows the start page it waits for
// and for how long, once the wait is longer than a quick answer takes.
void TFrm_Main::ShowWaitForStartPage() {
    const core::SearchState& state = session_->State();
    if (state.Phase() != core::SearchPhase::searching || carried_.resumed) {
        return;
    }
    const core::SearchFigures figures = state.Figures();
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(figures.elapsed);
    if (figures.pagesFetched != 0 || waited < kWaitShownAfter) {
        return;
    }
    ui_->StatusBar1->SetPanelText(
        kFiguresPanel, WaitingText(core::MaskUrlPasswords(session_->Scan().StartingUrl()), waited));
}

// Every so often (the window's overall timer) and when a pass ends.
void TFrm_Main::RefreshOverall() {
    const auto threshold = core::SizeThreshold(
        settingsFile_->ReadInteger(core::Settings::kSection, core::Settings::kImgSize, -1));
    listModel_->SetThreshold(threshold);
    const auto rows = session_->Rows().Snapshot();
    const bool ended = progress_->Update(core::CountDownloads(rows, threshold),
                                         core::DownloadProgress::Clock::now());
    const auto& totals = progress_->Totals();
    const bool searching = session_->Searching();
    listPanel_->OverallLine().setText(OverallText(*progress_, searching));
    int permille = 0;
    if (totals.files > 0 && progress_->AllDone()) {
        permille = 1000;
    } else if (totals.bytesTotal > 0) {
        permille = static_cast<int>(totals.bytesDone * 1000 / totals.bytesTotal);
    } else if (totals.files > 0) {
        permille = (totals.downloaded + totals.failed) * 1000 / totals.files;
    }
    listPanel_->OverallBar().setValue(permille);
    ShowGaugeFinished(progress_->AllDone() && totals.Left() == 0 && totals.files > 0);
    if (ended && !searching) {
        NotifyIfInactive(QCoreApplication::translate("korvel::app::TFrm_Main", "下载完成"),
                         OverallText(*progress_, searching));
    }
    ShowWaitForStartPage();
    ClearStaleNotDownloaded(rows);
}

// "还没有下载的文件：…" goes once that file has been downloaded.
void TFrm_Main::ClearStaleNotDownloaded(const std::vector<core::PictureRow>& rows) {
    if (notDownloadedShown_.empty()) {
        return;
    }
    if (ui_->StatusBar1->PanelText(kStatusPanel) != notDownloadedText_) {
        notDownloadedShown_.clear();
        return;
    }
    for (const auto& row : rows) {
        if (row.savePath == notDownloadedShown_ && row.state == core::RowState::rowDownloaded) {
            ui_->StatusBar1->SetPanelText(kStatusPanel, QString());
            notDownloadedShown_.clear();
            return;
        }
    }
}

// The bar over "下载进度" goes back to 0 after each file; once the downloads
// have all ended it shows them finished, until there is more to download.
void TFrm_Main::ShowGaugeFinished(bool finished) {
    auto* gauge = dynamic_cast<GaugeWidget*>(downBarGauge_);
    if (gauge == nullptr || finished == gaugeFinished_) {
        return;
    }
    gaugeFinished_ = finished;
    core::GaugeState state = downBar_->Gauge();
    if (finished) {
        state.maximum = std::max<std::int64_t>(state.maximum, 1);
        state.position = state.maximum;
    }
    gauge->GaugeChanged(state);
}

void TFrm_Main::NotifyIfInactive(const QString& title, const QString& text) {
    if (!isActiveWindow()) {
        notifier_->Notify(title, text);
    }
}

}  // namespace korvel::app
