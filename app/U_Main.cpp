#include "app/U_Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/DesktopNotifier.h"
#include "app/HelpPage.h"
#include "app/LauncherProgress.h"
#include "app/ListPanel.h"
#include "app/PictureListModel.h"
#include "app/QtIntervalTimer.h"
#include "app/ReasonTexts.h"
#include "app/U_About.h"
#include "app/U_Option.h"
#include "app/WindowLayout.h"
#include "app/formfont.h"
#include "app/formimages.h"
#include "app/widgets/GaugeWidget.h"
#include "core/downloads/DownloadProgress.h"
#include "core/engine/DownloadBar.h"
#include "core/engine/ScanEngine.h"
#include "core/jobs/KeptJob.h"
#include "core/rows/PictureTypes.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingsFile.h"
#include "ui_Frm_Main.h"

namespace korvel::app {

namespace {

// The status bar's panels: name, search status, caption of the bar, the
// bar itself (drawn by its owner), and a spare one.
constexpr int kStatusPanel = 1;
constexpr int kDownBarPanel = 3;
constexpr int kDownBarPanelWidth = 150;
// Added after the described panels: the running search's figures.
constexpr int kFiguresPanelWidth = 360;
constexpr int kOverallMilliseconds = 250;

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text);
}

// The search status text is made by the application core in the program's
// own Chinese; its words are given in the interface's language here. Only
// the first match is the words: the address follows them.
QString ShownStatusText(const std::string& text) {
    static const QString kWords = QStringLiteral(" 已搜索，   正在搜索：");
    QString shown = FromBytes(text);
    const qsizetype at = shown.indexOf(kWords);
    if (at >= 0) {
        shown.replace(
            at, kWords.size(),
            QCoreApplication::translate("korvel::app::TFrm_Main", " 已搜索，   正在搜索："));
    }
    return shown;
}
std::string ToBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace

TFrm_Main::TFrm_Main(TSetup setup)
    : setup_(std::move(setup)), report_(setup_.report), ui_(std::make_unique<Ui::Frm_Main>()) {
    setFont(FormFont());
    ui_->setupUi(this);
    setWindowIcon(QIcon(ProgramIcon(32)));

    ui_->TB_Find->setIcon(ImageList1(imgSearch));
    ui_->TB_ReDown->setIcon(ImageList1(imgStartDownload));
    ui_->ToolButton1->setIcon(ImageList1(imgStop));
    ui_->ToolButton2->setIcon(ImageList1(imgDelete));
    ui_->TB_Clear->setIcon(ImageList1(imgHelp));
    ui_->SP_Find->setIcon(FindGlyph());
    ui_->Combo_Filter->setCurrentText(QStringLiteral("jpg"));

    ui_->StatusBar1->SetPanels(
        {{120, QStringLiteral("Korvel"), false},
         {530, QString(), false},
         {60, QCoreApplication::translate("korvel::app::TFrm_Main", "下载进度"), false},
         {kDownBarPanelWidth, QString(), true},
         {50, QString(), false},
         {kFiguresPanelWidth, QString(), false}});
    ui_->StatusBar1->SetOnDrawPanel(
        [this](TStatusBar&, int index, const QRect& rect) { StatusBar1DrawPanel(index, rect); });

    timer1_ = std::make_unique<TQtIntervalTimer>(std::chrono::milliseconds(1000));
    downBar_ = std::make_unique<core::TDownBar>();

    core::MessageHook hook = setup_.messageHook;
    if (!hook) {
        hook = [this](const std::string& text) {
            report_.Show(this, ReasonText(text, QStringLiteral("\n")));
        };
    }
    session_ = std::make_unique<core::SearchSession>(setup_.dispatcher, hook);
    session_->Scan().SetFileOfResults(setup_.resultsFile);
    // A found link becomes a row under the general error report.
    session_->GuardLinkFound = [this](const std::function<void()>& handle) { Guard(handle); };

    listModel_ = new TPictureListModel(session_->Rows(), this);
    listPanel_ = new TListPanel(*ui_, *listModel_, this);
    for (int column = 0; column < TPictureListModel::colCount; ++column) {
        ui_->ListView1->setColumnWidth(column, TPictureListModel::kColumnWidths[column]);
    }
    ui_->ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The address box takes the room a wide window gives.
    ui_->Combo_Url->setMaximumWidth(QWIDGETSIZE_MAX);
    ui_->Band2Layout->setStretchFactor(ui_->Combo_Url, 1);

    actions_ = MakeMainActions(*this, *ui_);
    notifier_ = new TDesktopNotifier(this, setup_.notify);
    progress_ = std::make_unique<core::DownloadProgress>();
    // The overall line, the bar and the rows' status follow the downloads.
    auto* overall = new QTimer(this);
    overall->setInterval(kOverallMilliseconds);
    connect(overall, &QTimer::timeout, this, [this] {
        if (settingsFile_) {
            Guard([this] { RefreshOverall(); });
        }
    });
    overall->start();

    ConnectHandlers();
    ConnectAddedCommands();
    Guard([this] { FormCreate(); });
    ConnectHabits();
    Guard([this] {
        if (settingsFile_) {
            RestoreWindowLayout(
                {*this, *ui_->ListView1->horizontalHeader(), listPanel_->Splitter(),
                 *ui_->Combo_Filter, *actions_.ShowPreview, *actions_.ListThumbnails},
                *settingsFile_);
            geometryRestored_ =
                !settingsFile_
                     ->ReadString(core::Settings::kSection, core::Settings::kWindowGeometry, "")
                     .empty();
        }
    });
}

TFrm_Main::~TFrm_Main() {
    session_->State().OnChanged = nullptr;
    // The commands' states are not looked at while the session closes.
    disconnect(listModel_, nullptr, this, nullptr);
    disconnect(ui_->ListView1->selectionModel(), nullptr, this, nullptr);
    // The job keeper reads the session: it goes first (written a last time
    // when the window was not closed).
    LetGoOfJob();
    // A running pass is stopped (its partial file stays for the next resume)
    // and waited for before the bar, the rows and the settings go.
    session_->Close();
    downBar_->SetGaugeView(nullptr);
    // The list observes the rows: it goes before them.
    delete listModel_;
    listModel_ = nullptr;
}

core::PictureRows& TFrm_Main::Rows() {
    return session_->Rows();
}
core::THttpScan& TFrm_Main::HttpScan1() {
    return session_->Scan();
}
core::DownloadRunner& TFrm_Main::Runner() {
    return session_->Runner();
}
core::SearchFlow& TFrm_Main::Flow() {
    return session_->Flow();
}

void TFrm_Main::ConnectHandlers() {
    const auto on = [this](auto* sender, auto signal, void (TFrm_Main::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    on(ui_->TB_Find, &QToolButton::clicked, &TFrm_Main::TB_FindClick);
    // The type is read at every reported link, so a change applies at once
    // to a running search; otherwise it waits for the next start, so that a
    // kept job keeps the type of its own search.
    connect(ui_->Combo_Filter, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (session_->HasFlow() && session_->Searching()) {
            session_->Flow().SetTypeText(ToBytes(text));
        }
    });
    on(ui_->N_Find, &QAction::triggered, &TFrm_Main::TB_FindClick);
    on(ui_->SP_Find, &QToolButton::clicked, &TFrm_Main::SP_FindClick);
    on(ui_->Combo_Url->lineEdit(), &QLineEdit::returnPressed, &TFrm_Main::Combo_UrlKeyDown);
    on(ui_->TB_ReDown, &QToolButton::clicked, &TFrm_Main::TB_ReDownClick);
    on(ui_->N2, &QAction::triggered, &TFrm_Main::TB_ReDownClick);
    on(ui_->ToolButton1, &QToolButton::clicked, &TFrm_Main::ToolButton1Click);
    on(ui_->ToolButton2, &QToolButton::clicked, &TFrm_Main::ToolButton2Click);
    on(ui_->TB_Clear, &QToolButton::clicked, &TFrm_Main::TB_ClearClick);
    on(ui_->N6, &QAction::triggered, &TFrm_Main::TB_ClearClick);
    on(ui_->N15, &QAction::triggered, &TFrm_Main::N15Click);
    on(ui_->N_SaveJob, &QAction::triggered, &TFrm_Main::N_SaveJobClick);
    on(ui_->N_OpenJob, &QAction::triggered, &TFrm_Main::N_OpenJobClick);
    on(ui_->N3, &QAction::triggered, &TFrm_Main::N3Click);
    on(ui_->N7, &QAction::triggered, &TFrm_Main::N7Click);
    on(ui_->N8, &QAction::triggered, &TFrm_Main::N8Click);
    on(ui_->N9, &QAction::triggered, &TFrm_Main::N9Click);
}

void TFrm_Main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        Guard([this] { FormShow(); });
        // Showing activates the window, which places the bar. Not every
        // desktop activates a new window (an X server without a window
        // manager does not), so the showing places it as well.
        Guard([this] { FormActivate(); });
        // Asked once the window shows, over it.
        if (!lastJobOffered_) {
            lastJobOffered_ = true;
            QTimer::singleShot(0, this, [this] {
                if (settingsFile_) {
                    Guard([this] { OfferLastJob(); });
                }
            });
        }
    }
}

bool TFrm_Main::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate) {
        Guard([this] { FormActivate(); });
        // Asked once the activation is over, not inside it.
        QTimer::singleShot(0, this, [this] { Guard([this] { OfferClipboardAddress(); }); });
    }
    return result;
}

void TFrm_Main::closeEvent(QCloseEvent* event) {
    bool closing = false;
    Guard([&] {
        if (FormCloseQuery()) {
            FormClose();
            closing = true;
        }
    });
    // A refused write of the last address keeps the window open.
    closing ? event->accept() : event->ignore();
}

void TFrm_Main::FormCreate() {
    settingsFile_ = std::make_unique<core::SettingsFile>(setup_.settingsFolder);
    // A Config.ini that cannot be read (not a plain file, too large) is said
    // in a message box; the program goes on with the defaults.
    settingsFile_->SetMessageHook(
        [this](const std::string& text) { report_.Show(this, FromBytes(text)); });
    session_->UseSettings(*settingsFile_);
    session_->Flow().SetTypeText(ToBytes(ui_->Combo_Filter->currentText()));
    session_->Flow().OnStatusText = [this](const std::string& text) {
        ui_->StatusBar1->SetPanelText(kStatusPanel, ShownStatusText(text));
    };
    session_->State().OnChanged = [this] { Guard([this] { SearchStateChanged(); }); };
    session_->Scan().OnError = [this](core::TObject&, const std::string& url, std::uint32_t status,
                                      const std::string& message) {
        Guard([&] { PageFailed(url, status, message); });
    };
    session_->EnableDownloads(*downBar_, *timer1_);
    session_->Runner().OnPassEnded = [this](core::PassOutcome) {
        Guard([this] { RefreshOverall(); });
    };
    timer1_->SetTick([this] { Guard([this] { Timer1Timer(); }); });
    session_->Scan().SetLinkReport(core::TLinkReport::reportAllLinks);
    session_->Scan().SetLinkScan(core::TLinkScan::scanAllLinks);
    setWindowTitle(QStringLiteral("Korvel V1.60"));
}

// The Downloads folder is made only when it becomes the save folder: an
// installed copy, whose start-up chose the pictures folder, leaves no empty
// folder behind in the data folder.
void TFrm_Main::FormShow() {
    const std::string downloads = setup_.dataFolder + "Downloads";
    if (settingsFile_
            ->ReadString(core::Settings::kStartUpSection, core::Settings::kSaveDirectory, "")
            .empty()) {
        std::error_code error;
        std::filesystem::create_directories(downloads, error);
        if (error) {
            throw std::runtime_error("Unable to create folder " + downloads + ": " +
                                     error.message());
        }
        settingsFile_->WriteString(core::Settings::kStartUpSection, core::Settings::kSaveDirectory,
                                   downloads);
    }
    ui_->Combo_Url->setCurrentText(
        FromBytes(settingsFile_->ReadString(core::Settings::kSection, core::Settings::kUrl, "")));
    ShowSaveFolder();
}

// Places the download bar over its status panel; the bar is made once and
// only moved afterwards.
void TFrm_Main::FormActivate() {
    TStatusBar& bar = *ui_->StatusBar1;
    if (downBarGauge_ == nullptr) {
        auto* gauge = new GaugeWidget(this);
        gauge->setObjectName(QStringLiteral("DownBar"));
        gauge->GaugeChanged(downBar_->Gauge());
        downBar_->SetGaugeView(gauge);
        // A pass of several downloads at once shows its newest transfer.
        session_->Runner().SetProgressView(gauge);
        downBarGauge_ = gauge;
    }
    const int remembered = bar.PanelWidth(kDownBarPanel);
    struct RestoreWidth {
        TStatusBar& bar;
        int width;
        ~RestoreWidth() { bar.SetPanelWidth(kDownBarPanel, width); }
    } restore{bar, remembered};
    bar.SetPanelWidth(kDownBarPanel, kDownBarPanelWidth);
    panelRect_ = QRect();
    bar.repaint();
    if (!panelRect_.isValid()) {
        // Activated before its first exposure, the bar paints nothing yet:
        // lay the gauge where the panel will be drawn.
        panelRect_ = bar.PanelRect(kDownBarPanel);
    }
    if (downBarGauge_->parentWidget() != &bar) {
        downBarGauge_->setParent(&bar);
    }
    downBarGauge_->setGeometry(panelRect_);
    downBarGauge_->show();
    downBarGauge_->raise();
}

// Downloads in progress are not ended without asking; what came in stays
// for the next resume.
bool TFrm_Main::FormCloseQuery() {
    if (DownloadsRunning() &&
        !AskYesNo(QCoreApplication::translate("korvel::app::TFrm_Main", "退出"),
                  QCoreApplication::translate(
                      "korvel::app::TFrm_Main",
                      "正在下载图片。仍然退出吗？未下载完的文件下次会继续下载。"))) {
        return false;
    }
    StopSearchKeepingJob();
    return true;
}

void TFrm_Main::FormClose() {
    settingsFile_->WriteString(core::Settings::kSection, core::Settings::kUrl,
                               ToBytes(ui_->Combo_Url->currentText()));
    SaveWindowLayout({*this, *ui_->ListView1->horizontalHeader(), listPanel_->Splitter(),
                      *ui_->Combo_Filter, *actions_.ShowPreview, *actions_.ListThumbnails},
                     *settingsFile_);
    // The job's last state, for the next start to go on with.
    LetGoOfJob();
}

// A search that runs is stopped first, when the user agrees, and the new
// one starts once it has ended: rows of the old one never mix with the new.
void TFrm_Main::TB_FindClick() {
    // A type that no file can carry would list nothing without a word.
    const core::TypeChoice types(ToBytes(ui_->Combo_Filter->currentText()));
    if (!types.Problem().empty()) {
        throw std::runtime_error(ReasonText(types.Problem(), QStringLiteral("\n")).toStdString());
    }
    if (startPending_) {
        return;
    }
    if (session_->Searching()) {
        if (!AskYesNo(QCoreApplication::translate("korvel::app::TFrm_Main", "搜索图片"),
                      QCoreApplication::translate("korvel::app::TFrm_Main",
                                                  "正在搜索。停止这次搜索，开始新的搜索吗？"))) {
            return;
        }
        StopSearchKeepingJob();
        StartAfterRunningSearchEnds();
        return;
    }
    StartSearchNow();
}

void TFrm_Main::StartSearchNow() {
    if (!AcceptStartAddress(ui_->Combo_Url->currentText())) {
        return;
    }
    std::string url = ToBytes(ui_->Combo_Url->currentText());
    // A kept job ends with the search it kept: written as it stands (its
    // own type still in the flow), and let go once the new search has
    // emptied the list.
    if (job_) {
        job_->Save();
    }
    const std::string keptType = session_->Flow().TypeText();
    session_->Flow().SetTypeText(ToBytes(ui_->Combo_Filter->currentText()));
    if (session_->StartSearch(url)) {
        job_.reset();
        carried_ = {};
    } else {
        session_->Flow().SetTypeText(keptType);
    }
    // The box shows the address with its scheme added, and after a start
    // the scanner's starting URL.
    ui_->Combo_Url->setCurrentText(FromBytes(url));
}

void TFrm_Main::SP_FindClick() {
    TB_FindClick();
}

void TFrm_Main::Combo_UrlKeyDown() {
    // The combo box hands a Return its line edit left to it back to the
    // line edit, which reports it again: one key, one search.
    if (enterSeen_) {
        return;
    }
    enterSeen_ = true;
    QTimer::singleShot(0, this, [this] { enterSeen_ = false; });
    if (ui_->SP_Find->isEnabled()) {
        SP_FindClick();
    }
}

// Stops the search without waiting for its end; rows it still adds are left
// to later passes.
void TFrm_Main::TB_ReDownClick() {
    // Downloads stop the search: a kept job holds its crawl to go on.
    if (job_ && session_->Searching()) {
        job_->HoldCrawl();
    }
    session_->StartDownloads();
}

void TFrm_Main::Timer1Timer() {
    session_->Runner().StartPass();
}

void TFrm_Main::ToolButton1Click() {
    StopSearchKeepingJob();
}

// Deletes every selected row.
void TFrm_Main::ToolButton2Click() {
    for (const auto key : listPanel_->SelectedKeys()) {
        session_->Rows().Delete(key);
    }
}

// A missing help page or a desktop that cannot open it is said, naming the
// page.
void TFrm_Main::TB_ClearClick() {
    const std::string page =
        setup_.helpPage.empty() ? setup_.executableFolder + "help/index.html" : setup_.helpPage;
    OpenHelpPage(this, page);
}

void TFrm_Main::StatusBar1DrawPanel(int index, const QRect& rect) {
    if (index != kDownBarPanel) {
        return;
    }
    panelRect_ = rect;
    // The panel moved (the status bar changed height): the gauge follows,
    // after this paint.
    if (downBarGauge_ != nullptr && downBarGauge_->parentWidget() == ui_->StatusBar1 &&
        downBarGauge_->geometry() != rect) {
        QMetaObject::invokeMethod(
            this, [this] { downBarGauge_->setGeometry(panelRect_); }, Qt::QueuedConnection);
    }
}

void TFrm_Main::N15Click() {
    // The scanner keeps the last depth given while the field is empty.
    TFrm_Option::Execute(this, *settingsFile_, report_, session_->Scan().DepthSearchLevel());
    ShowSaveFolder();  // the dialog may have chosen another folder
}

void TFrm_Main::N3Click() {
    close();
}

void TFrm_Main::N7Click() {
    QDesktopServices::openUrl(TFrm_About::WebTarget());
}

void TFrm_Main::N8Click() {
    QDesktopServices::openUrl(TFrm_About::MailTarget());
}

void TFrm_Main::N9Click() {
    TFrm_About::Execute(this);
}

}  // namespace korvel::app
