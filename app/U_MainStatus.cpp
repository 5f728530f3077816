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
#include "app/StatusTexts.h"
#include "app/U_Main.h"
#include "app/widgets/GaugeWidget.h"
#include "core/downloads/DownloadPass.h"
#include "core/downloads/DownloadProgress.h"
#include "core/engine/DownloadBar.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingsFile.h"
#include "ui_Frm_Main.h"

namespace korvel::app {

namespace {

constexpr int kStatusPanel = 1;
constexpr int kFiguresPanel = 5;

}  // namespace

// While searching, the figures panel follows the scanner; at the end the
// status text says done or stopped with the figures, and the figures
// panel is emptied.
void TFrm_Main::SearchStateChanged() {
    const core::SearchState& state = session_->State();
    const QString text = SearchStateText(state.Phase(), state.Figures());
    if (state.Phase() == core::SearchPhase::searching) {
        wasSearching_ = true;
        ui_->StatusBar1->SetPanelText(kFiguresPanel, text);
        return;
    }
    ui_->StatusBar1->SetPanelText(kFiguresPanel, QString());
    ui_->StatusBar1->SetPanelText(kStatusPanel, text);
    if (wasSearching_ && state.Phase() == core::SearchPhase::done) {
        NotifyIfInactive(QCoreApplication::translate("korvel::app::TFrm_Main", "搜索完成"), text);
    }
    wasSearching_ = false;
}

// Every so often (the window's overall timer) and when a pass ends.
void TFrm_Main::RefreshOverall() {
    const auto threshold = core::SizeThreshold(
        settingsFile_->ReadInteger(core::Settings::kSection, core::Settings::kImgSize, -1));
    listModel_->SetThreshold(threshold);
    const bool ended =
        progress_->Update(core::CountDownloads(session_->Rows().Snapshot(), threshold),
                          core::DownloadProgress::Clock::now());
    const auto& totals = progress_->Totals();
    listPanel_->OverallLine().setText(OverallText(*progress_));
    int permille = 0;
    if (progress_->AllDone()) {
        permille = 1000;
    } else if (totals.bytesTotal > 0) {
        permille = static_cast<int>(totals.bytesDone * 1000 / totals.bytesTotal);
    } else if (totals.files > 0) {
        permille = (totals.downloaded + totals.failed) * 1000 / totals.files;
    }
    listPanel_->OverallBar().setValue(permille);
    ShowGaugeFinished(progress_->AllDone() && totals.Left() == 0 && totals.files > 0);
    if (ended) {
        NotifyIfInactive(QCoreApplication::translate("korvel::app::TFrm_Main", "下载完成"),
                         OverallText(*progress_));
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
