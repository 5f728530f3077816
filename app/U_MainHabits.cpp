// The main window's habits of desktop programs: commands enabled by what
// they can do, "download selected", the save folder shown and chosen,
// addresses dropped on the window or found on the clipboard, the progress
// in the title and on the task bar, and the list's thumbnails.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "app/AddressDrop.h"
#include "app/CommandStates.h"
#include "app/LauncherProgress.h"
#include "app/ListPanel.h"
#include "app/PictureListModel.h"
#include "app/ThumbnailCache.h"
#include "app/U_Main.h"
#include "core/downloads/DownloadPass.h"
#include "core/downloads/DownloadProgress.h"
#include "core/downloads/DownloadRunner.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingsFile.h"
#include "ui_Frm_Main.h"

namespace korvel::app {

namespace {

constexpr int kRefreshMilliseconds = 250;
// The list's rows with and without thumbnails beside the addresses.
constexpr int kThumbnailRowHeight = TThumbnailCache::kSide + 4;

}  // namespace

void TFrm_Main::ConnectHabits() {
    const auto on = [this](auto* sender, auto signal, void (TFrm_Main::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    on(actions_.DownloadSelected, &QAction::triggered, &TFrm_Main::DownloadSelectedClick);
    on(actions_.ChooseSaveFolder, &QAction::triggered, &TFrm_Main::ChooseSaveFolderClick);
    listPanel_->SaveFolderButton().setDefaultAction(actions_.ChooseSaveFolder);
    // Enter in the type box searches, as in the address box.
    on(ui_->Combo_Filter->lineEdit(), &QLineEdit::returnPressed, &TFrm_Main::Combo_UrlKeyDown);

    // The commands follow the state: after every command (these run after
    // its handler), every change of the list or its selection, and the
    // search's and the passes' ends.
    for (QAction* action : {ui_->N_Find, ui_->N2, ui_->N_OpenJob, ui_->N_SaveJob, ui_->N15,
                            actions_.StopDownloads, actions_.RetrySelected, actions_.RetryAll,
                            actions_.DownloadSelected, actions_.DeleteRows}) {
        on(action, &QAction::triggered, &TFrm_Main::UpdateCommands);
    }
    for (QToolButton* button :
         {ui_->TB_Find, ui_->TB_ReDown, ui_->ToolButton1, ui_->ToolButton2, ui_->SP_Find}) {
        on(button, &QToolButton::clicked, &TFrm_Main::UpdateCommands);
    }
    QAbstractItemModel& model = *listModel_;
    on(&model, &QAbstractItemModel::rowsInserted, &TFrm_Main::UpdateCommands);
    on(&model, &QAbstractItemModel::rowsRemoved, &TFrm_Main::UpdateCommands);
    on(&model, &QAbstractItemModel::modelReset, &TFrm_Main::UpdateCommands);
    on(&model, &QAbstractItemModel::dataChanged, &TFrm_Main::UpdateCommands);
    on(ui_->ListView1->selectionModel(), &QItemSelectionModel::selectionChanged,
       &TFrm_Main::UpdateCommands);
    on(ui_->ListView1->selectionModel(), &QItemSelectionModel::currentChanged,
       &TFrm_Main::UpdateCommands);
    if (settingsFile_) {
        auto stateChanged = std::move(session_->State().OnChanged);
        session_->State().OnChanged = [this, stateChanged] {
            if (stateChanged) {
                stateChanged();
            }
            Guard([this] { UpdateCommands(); });
        };
    }
    if (session_->HasRunner()) {
        auto passEnded = std::move(session_->Runner().OnPassEnded);
        session_->Runner().OnPassEnded = [this, passEnded](core::PassOutcome outcome) {
            if (passEnded) {
                passEnded(outcome);
            }
            Guard([this] { UpdateCommands(); });
        };
    }
    // What no signal tells: a pass that starts by itself, the speeds.
    auto* refresh = new QTimer(this);
    refresh->setInterval(kRefreshMilliseconds);
    connect(refresh, &QTimer::timeout, this, [this] {
        if (settingsFile_) {
            Guard([this] {
                listModel_->RefreshSpeeds();
                UpdateCommands();
                ShowProgress();
            });
        }
    });
    refresh->start();

    // Addresses dropped anywhere on the window, the address box included.
    dropTarget_ = new TAddressDropTarget(
        [this](const QString& address) { Guard([this, address] { AddressDropped(address); }); },
        this);
    dropTarget_->Watch(*this);
    dropTarget_->Watch(*ui_->Combo_Url->lineEdit());
    dropTarget_->Watch(*ui_->ListView1->viewport());

    thumbnails_ = new TThumbnailCache(TThumbnailCache::kDefaultBudget, this);
    connect(actions_.ListThumbnails, &QAction::toggled, this,
            [this](bool shown) { Guard([this, shown] { ListThumbnailsToggled(shown); }); });
    ListThumbnailsToggled(actions_.ListThumbnails->isChecked());

    launcher_ = std::make_unique<TLauncherProgress>();
    UpdateCommands();
}

void TFrm_Main::UpdateCommands() {
    if (listModel_ == nullptr || !settingsFile_) {
        return;
    }
    TCommandFacts facts;
    facts.searching = session_->Searching();
    facts.passRunning = session_->HasRunner() && session_->Runner().PassRunning();
    facts.autoStarting = session_->HasRunner() && session_->Runner().StartsByItself();
    facts.searchStarted = !session_->Scan().StartingUrl().empty();
    const auto threshold = listModel_->Threshold();
    const auto awaits = [&](const core::PictureRow& row) {
        return threshold && core::AwaitsDownload(row, *threshold);
    };
    facts.rows = listModel_->rowCount();
    for (int i = 0; i < facts.rows; ++i) {
        const core::PictureRow& row = *listModel_->RowAt(i);
        facts.awaiting += awaits(row) ? 1 : 0;
        facts.failed += row.state == core::RowState::rowFailed ? 1 : 0;
    }
    for (const auto key : listPanel_->SelectedKeys()) {
        const auto row = session_->Rows().Get(key);
        if (!row) {
            continue;
        }
        ++facts.selected;
        facts.selectedAwaiting += awaits(*row) ? 1 : 0;
        facts.selectedFailed += row->state == core::RowState::rowFailed ? 1 : 0;
    }
    if (const core::PictureRow* current = listPanel_->CurrentRow()) {
        facts.currentDownloaded = current->state == core::RowState::rowDownloaded;
        facts.currentHasPath = !current->savePath.empty();
    }
    const TCommandStates states = CommandStates(facts);
    ui_->TB_ReDown->setEnabled(states.startDownloads);
    ui_->N2->setEnabled(states.startDownloads);
    ui_->ToolButton1->setEnabled(states.stopSearch);
    ui_->ToolButton2->setEnabled(states.deleteRows);
    actions_.DeleteRows->setEnabled(states.deleteRows);
    actions_.StopDownloads->setEnabled(states.stopDownloads);
    actions_.RetrySelected->setEnabled(states.retrySelected);
    actions_.RetryAll->setEnabled(states.retryAll);
    actions_.DownloadSelected->setEnabled(states.downloadSelected);
    actions_.OpenFile->setEnabled(states.openFile);
    actions_.OpenFolder->setEnabled(states.openFolder);
    actions_.CopyAddress->setEnabled(states.copyAddress);
    ui_->N_SaveJob->setEnabled(states.saveJob);
}

// The selected rows that await download, in the list's order, and no
// other: rows of the list that are not chosen stay pending.
void TFrm_Main::DownloadSelectedClick() {
    std::vector<std::uint64_t> chosen;
    for (const auto key : listPanel_->SelectedKeys()) {
        if (session_->Rows().Get(key)) {
            chosen.push_back(key);
        }
    }
    session_->Runner().StartPassOf(std::move(chosen));
}

void TFrm_Main::ShowSaveFolder() {
    listPanel_->ShowSaveFolder(QString::fromUtf8(
        settingsFile_->ReadString(core::Settings::kSection, core::Settings::kSaveDirectory, "")));
}

// The folder chosen is the SaveDirectory setting, as in the options
// dialog: rows found from now on are saved there.
void TFrm_Main::ChooseSaveFolderClick() {
    const QString current = listPanel_->SaveFolderLine().text();
    QString folder;
    if (setup_.chooseSaveFolder) {
        folder = setup_.chooseSaveFolder(current);
    } else {
        folder = QFileDialog::getExistingDirectory(
            this, QCoreApplication::translate("korvel::app::TFrm_Main", "选择保存图片的文件夹"),
            current);
    }
    if (folder.isEmpty()) {
        return;
    }
    settingsFile_->WriteString(core::Settings::kSection, core::Settings::kSaveDirectory,
                               folder.toUtf8().toStdString());
    ShowSaveFolder();
}

// A dropped address is searched at once, as if typed and searched.
void TFrm_Main::AddressDropped(const QString& address) {
    ui_->Combo_Url->setCurrentText(address);
    activateWindow();
    TB_FindClick();
    UpdateCommands();
}

// With OfferClipboard on: a web address on the clipboard that is not the
// one in the box is offered once, when the window becomes active.
void TFrm_Main::OfferClipboardAddress() {
    if (!settingsFile_ || settingsFile_->ReadInteger(core::Settings::kSection,
                                                     core::Settings::kOfferClipboard, 0) != 1) {
        return;
    }
    // Not over another question (the last job's offer at the start).
    if (QApplication::activeModalWidget() != nullptr) {
        return;
    }
    const QString address = AddressInText(QGuiApplication::clipboard()->text());
    if (address.isEmpty() || address == offeredAddress_ ||
        address == ui_->Combo_Url->currentText().trimmed()) {
        return;
    }
    offeredAddress_ = address;
    if (AskYesNo(QCoreApplication::translate("korvel::app::TFrm_Main", "剪贴板中的网址"),
                 QCoreApplication::translate("korvel::app::TFrm_Main",
                                             "剪贴板中有网址 %1。放入网址框吗？")
                     .arg(address))) {
        ui_->Combo_Url->setCurrentText(address);
        ui_->Combo_Url->setFocus(Qt::OtherFocusReason);
    }
}

// While files are to come: the share done in the title ("45% - Korvel")
// and on the task bar's icon.
void TFrm_Main::ShowProgress() {
    if (plainTitle_.isEmpty()) {
        plainTitle_ = windowTitle();
    }
    const auto& totals = progress_->Totals();
    const bool running = session_->HasRunner() && session_->Runner().PassRunning();
    std::optional<double> fraction;
    if (running && totals.files > 0 && totals.Left() > 0) {
        if (totals.bytesTotal > 0) {
            fraction =
                static_cast<double>(totals.bytesDone) / static_cast<double>(totals.bytesTotal);
        } else {
            fraction = static_cast<double>(totals.downloaded + totals.failed) / totals.files;
        }
        fraction = std::clamp(*fraction, 0.0, 1.0);
    }
    const QString title =
        fraction
            ? QStringLiteral("%1% - %2").arg(static_cast<int>(*fraction * 100)).arg(plainTitle_)
            : plainTitle_;
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
    launcher_->Show(fraction);
}

void TFrm_Main::ListThumbnailsToggled(bool shown) {
    listModel_->SetThumbnails(shown ? thumbnails_ : nullptr);
    ui_->ListView1->verticalHeader()->setDefaultSectionSize(
        shown ? std::max(kThumbnailRowHeight, fontMetrics().height() + 6)
              : fontMetrics().height() + 6);
}

}  // namespace korvel::app
