// The main window's added commands: a new search over a running one, stop
// and retry downloads, the selected rows (open, folder, copy), the address
// box's shortcut, the preview toggle, and the questions they ask.
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include "app/ListPanel.h"
#include "app/PictureListModel.h"
#include "app/PreviewPanel.h"
#include "app/ReasonTexts.h"
#include "app/StartAddress.h"
#include "app/StatusTexts.h"
#include "app/U_Main.h"
#include "core/downloads/DownloadPass.h"
#include "core/downloads/DownloadProgress.h"
#include "core/downloads/DownloadRunner.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingsFile.h"
#include "ui_Frm_Main.h"

namespace korvel::app {

namespace {

// How often a new search looks whether the stopped one has ended.
constexpr int kStopPollMilliseconds = 20;
constexpr int kStatusPanel = 1;

// Opens a file or folder with the desktop's program for it; false when
// none could (no opener installed, no desktop).
bool OpenLocal(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace

void TFrm_Main::ConnectAddedCommands() {
    const auto on = [this](QAction* action, void (TFrm_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    on(actions_.StopDownloads, &TFrm_Main::StopDownloadsClick);
    on(actions_.RetrySelected, &TFrm_Main::RetrySelectedClick);
    on(actions_.RetryAll, &TFrm_Main::RetryAllClick);
    on(actions_.OpenFile, &TFrm_Main::OpenFileClick);
    on(actions_.OpenFolder, &TFrm_Main::OpenFolderClick);
    on(actions_.CopyAddress, &TFrm_Main::CopyAddressClick);
    on(actions_.DeleteRows, &TFrm_Main::ToolButton2Click);
    on(actions_.FocusAddress, &TFrm_Main::FocusAddressClick);
    connect(actions_.ShowPreview, &QAction::toggled, this,
            [this](bool shown) { Guard([this, shown] { ShowPreviewToggled(shown); }); });
    // A double click opens the picture of that row.
    connect(ui_->ListView1, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { Guard([this] { OpenFileClick(); }); });
}

bool TFrm_Main::AskYesNo(const QString& title, const QString& text) {
    if (setup_.ask) {
        return setup_.ask(title, text);
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("Question"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// A pass is at work on files that are still to come or coming in.
bool TFrm_Main::DownloadsRunning() const {
    if (!session_->HasRunner() || !session_->Runner().PassRunning()) {
        return false;
    }
    const auto threshold = core::SizeThreshold(
        settingsFile_->ReadInteger(core::Settings::kSection, core::Settings::kImgSize, -1));
    return core::CountDownloads(session_->Rows().Snapshot(), threshold).Left() > 0;
}

void TFrm_Main::StartAfterRunningSearchEnds() {
    AfterRunningSearchEnds([this] { StartSearchNow(); });
}

// Polls on the event loop, so the window stays live while the old search
// winds down; its rows stay until the new one starts.
void TFrm_Main::AfterRunningSearchEnds(std::function<void()> then) {
    startPending_ = true;
    auto* poll = new QTimer(this);
    poll->setInterval(kStopPollMilliseconds);
    connect(poll, &QTimer::timeout, this, [this, poll, then = std::move(then)] {
        if (session_->Searching()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        startPending_ = false;
        Guard(then);
    });
    poll->start();
}

// Says what it stopped, or that nothing was running.
void TFrm_Main::StopDownloadsClick() {
    const bool running = DownloadsRunning();
    session_->StopDownloads();
    RefreshOverall();
    const auto threshold = core::SizeThreshold(
        settingsFile_->ReadInteger(core::Settings::kSection, core::Settings::kImgSize, -1));
    core::DownloadTotals totals = core::CountDownloads(session_->Rows().Snapshot(), threshold);
    if (!running) {
        totals = {};
    }
    ui_->StatusBar1->SetPanelText(kStatusPanel, StoppedDownloadsText(totals));
}

// What the address box holds must be a web address: an address of another
// scheme ("ftp://", "mailto:") or one that the added "http://" cannot make
// whole ("htp:/bad address") is refused before the list is touched.
bool TFrm_Main::AcceptStartAddress(const QString& text) {
    if (StartAddressAccepted(text)) {
        return true;
    }
    const QString refused =
        QCoreApplication::translate("korvel::app::TFrm_Main", "无法搜索 %1：%2")
            .arg(text.trimmed(), ReasonPhrase({core::ReasonCode::notWebAddress, 0}));
    ui_->StatusBar1->SetPanelText(kStatusPanel, refused);
    report_.Show(this, refused);
    return false;
}

void TFrm_Main::CannotOpen(const QString& path) {
    const QString text = QCoreApplication::translate("korvel::app::TFrm_Main",
                                                     "无法打开 %1：没有找到可以打开它的程序。")
                             .arg(path);
    ui_->StatusBar1->SetPanelText(kStatusPanel, text);
    report_.Show(this, text);
}

void TFrm_Main::RetrySelectedClick() {
    session_->RetryRows(listPanel_->SelectedKeys());
}

void TFrm_Main::RetryAllClick() {
    session_->RetryRows(session_->Rows().Keys());
}

// A downloaded picture opens in the desktop's viewer; a row not downloaded
// yet has no file to open.
void TFrm_Main::OpenFileClick() {
    const core::PictureRow* row = listPanel_->CurrentRow();
    if (row == nullptr) {
        return;
    }
    const QString path = QString::fromUtf8(row->savePath);
    if (row->state != core::RowState::rowDownloaded || !QFileInfo::exists(path)) {
        notDownloadedText_ =
            QCoreApplication::translate("korvel::app::TFrm_Main", "还没有下载的文件：%1").arg(path);
        notDownloadedShown_ = row->savePath;
        ui_->StatusBar1->SetPanelText(kStatusPanel, notDownloadedText_);
        return;
    }
    if (!OpenLocal(path)) {
        CannotOpen(path);
    }
}

void TFrm_Main::OpenFolderClick() {
    const core::PictureRow* row = listPanel_->CurrentRow();
    if (row == nullptr) {
        return;
    }
    const QString folder = QFileInfo(QString::fromUtf8(row->savePath)).absolutePath();
    if (!OpenLocal(folder)) {
        CannotOpen(folder);
    }
}

// The addresses of the selected rows, one a line.
void TFrm_Main::CopyAddressClick() {
    QStringList urls;
    for (const auto key : listPanel_->SelectedKeys()) {
        if (const auto row = session_->Rows().Get(key)) {
            urls << QString::fromUtf8(row->url);
        }
    }
    if (!urls.isEmpty()) {
        QGuiApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
    }
}

void TFrm_Main::FocusAddressClick() {
    ui_->Combo_Url->setFocus(Qt::ShortcutFocusReason);
    ui_->Combo_Url->lineEdit()->selectAll();
}

void TFrm_Main::ShowPreviewToggled(bool shown) {
    listPanel_->ShowPreview(shown);
    listPanel_->ShowCurrent();
}

}  // namespace korvel::app
