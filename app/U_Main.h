#pragma once

#include <QMainWindow>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ErrorReport.h"
#include "app/MainActions.h"
#include "core/engine/DownloadBar.h"
#include "core/engine/MainThread.h"
#include "core/engine/ScanEngine.h"

namespace Ui {
class Frm_Main;
}

namespace korvel::core {
struct PictureRow;
class DownloadProgress;
class KeptJob;
class DownloadRunner;
class PictureRows;
class SearchFlow;
class SearchSession;
class SettingsFile;
}  // namespace korvel::core

namespace korvel::app {

class TAddressDropTarget;
class TDesktopNotifier;
class TLauncherProgress;
class TThumbnailCache;
class TListPanel;
class TPictureListModel;
class TQtIntervalTimer;

// The main window: the address and type boxes, the list of found pictures,
// the status bar with the download bar, and the menus. It presents a search
// session (core::SearchSession: the scanner, sizes, rows, flow and runner,
// wired there) and owns the download bar and the timer it lends to it.
class TFrm_Main : public QMainWindow {
    Q_OBJECT

public:
    // Where the window finds its files and how it reports.
    struct TSetup {
        core::Dispatcher& dispatcher;
        const TErrorReport& report;
        std::string executableFolder;   // ends with "/"
        std::string settingsFolder;     // ends with "/"; holds Config.ini
        std::string dataFolder;         // ends with "/"; holds the "Downloads" folder
        std::string resultsFile;        // the scanner's results file
        core::MessageHook messageHook;  // the scanner's messages; empty: a message box
        // The help page of the interface's language; empty: help/index.html
        // in executableFolder.
        std::string helpPage = {};
        // Receives the desktop notifications instead of the desktop (tests).
        std::function<void(const QString& title, const QString& text)> notify = {};
        // Answers the window's yes/no questions instead of a message box
        // (tests): true for Yes.
        std::function<bool(const QString& title, const QString& text)> ask = {};
        // Chooses a job file instead of the file dialog (tests); "" cancels.
        std::function<QString(bool forSaving)> chooseJobFile = {};
        // Chooses the save folder instead of the folder dialog (tests); "" cancels.
        std::function<QString(const QString& current)> chooseSaveFolder = {};
    };

    explicit TFrm_Main(TSetup setup);
    ~TFrm_Main() override;

    // Reached by the tests and the screenshot script.
    Ui::Frm_Main& Ui() { return *ui_; }
    TPictureListModel& ListModel() { return *listModel_; }
    core::SearchSession& Session() { return *session_; }
    core::PictureRows& Rows();
    core::THttpScan& HttpScan1();
    core::TDownBar& DownBar() { return *downBar_; }
    QWidget* DownBarGauge() const { return downBarGauge_; }
    core::DownloadRunner& Runner();
    core::SearchFlow& Flow();
    TQtIntervalTimer& Timer1() { return *timer1_; }
    const QRect& PanelRect() const { return panelRect_; }
    TListPanel& ListPanel() { return *listPanel_; }
    const TMainActions& Actions() const { return actions_; }
    // Config.ini held a window geometry, now restored: show the window as
    // it was instead of maximised.
    bool GeometryRestored() const { return geometryRestored_; }
    // The job file the window keeps its search in, if any.
    const core::KeptJob* Job() const { return job_.get(); }
    TThumbnailCache& Thumbnails() { return *thumbnails_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ConnectHandlers();
    // Runs a handler under the general error report.
    template <typename Handler>
    void Guard(Handler&& handler) {
        report_.Run(this, std::forward<Handler>(handler));
    }

    // The handlers keep the names the window's layout gives its parts
    // (forms/Frm_Main.ui), which saved layouts and the tests rely on:
    //   TB_Find, N_Find, SP_Find, Combo_Url  search   TB_ReDown, N2  download
    //   ToolButton1  stop search    ToolButton2  delete the selected row
    //   TB_Clear, N6  help    N15  options    N3  exit
    //   N7  web site    N8  mail to the maker    N9  about box
    //   Timer1  the runner's one-second timer (further passes)
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void TB_FindClick();
    void SP_FindClick();
    void Combo_UrlKeyDown();
    void TB_ReDownClick();
    void Timer1Timer();
    void ToolButton1Click();
    void ToolButton2Click();
    void TB_ClearClick();
    void StatusBar1DrawPanel(int index, const QRect& rect);
    void N15Click();
    void N3Click();
    void N7Click();
    void N8Click();
    void N9Click();

    // Added commands (U_MainControls.cpp).
    void ConnectAddedCommands();
    void StartSearchNow();
    void StartAfterRunningSearchEnds();
    // Runs `then` once the stopped search has ended.
    void AfterRunningSearchEnds(std::function<void()> then);
    bool AskYesNo(const QString& title, const QString& text);
    bool DownloadsRunning() const;
    void StopDownloadsClick();
    void RetrySelectedClick();
    void RetryAllClick();
    void OpenFileClick();
    void OpenFolderClick();
    void CopyAddressClick();
    void FocusAddressClick();
    void ShowPreviewToggled(bool shown);

    // Search state, overall line, notifications (U_MainStatus.cpp).
    void SearchStateChanged();
    void RefreshOverall();
    void NotifyIfInactive(const QString& title, const QString& text);
    void ShowGaugeFinished(bool finished);
    void PageFailed(const std::string& url, std::uint32_t status, const std::string& message);
    QString StartPageFailedText() const;
    void ShowWaitForStartPage();
    void ClearStaleNotDownloaded(const std::vector<core::PictureRow>& rows);
    // Refuses, in the status bar and a message, an address that is not
    // http(s); true when `text` may start a search.
    bool AcceptStartAddress(const QString& text);
    // Says that no program could open `path` (a picture or a folder).
    void CannotOpen(const QString& path);

    // Habits of desktop programs (U_MainHabits.cpp): commands enabled by
    // state, download selected, the save folder, addresses dropped or on
    // the clipboard, progress in the title and on the task bar, thumbnails.
    void ConnectHabits();
    void UpdateCommands();
    void DownloadSelectedClick();
    void ChooseSaveFolderClick();
    void ShowSaveFolder();
    void AddressDropped(const QString& address);
    void OfferClipboardAddress();
    void ShowProgress();
    void ListThumbnailsToggled(bool shown);

    // Jobs: the search kept in a file (U_MainJobs.cpp).
    //   N_SaveJob  save the search as a job   N_OpenJob  go on with a job
    void N_SaveJobClick();
    void N_OpenJobClick();
    QString ChooseJobFile(bool forSaving);
    // Reads the job at `path` and goes on with it once the running search
    // has ended; a file that cannot be read is said, naming it.
    void OpenJob(const std::string& path);
    void GoOnWithJob(std::unique_ptr<core::KeptJob> job);
    // At the first showing: offers to go on with the last job, when it is
    // not finished.
    void OfferLastJob();
    // Stops the search; a kept job holds the crawl as it stood, to go on.
    void StopSearchKeepingJob();
    // Writes the job a last time and lets it go.
    void LetGoOfJob();
    core::MessageHook JobReport();

    TSetup setup_;
    const TErrorReport& report_;
    std::unique_ptr<Ui::Frm_Main> ui_;
    std::unique_ptr<core::SettingsFile> settingsFile_;
    std::unique_ptr<TQtIntervalTimer> timer1_;
    std::unique_ptr<core::TDownBar> downBar_;
    std::unique_ptr<core::SearchSession> session_;  // uses timer1_ and downBar_
    TPictureListModel* listModel_ = nullptr;
    QWidget* downBarGauge_ = nullptr;  // shows downBar_'s gauge over status panel 3
    QRect panelRect_;
    TMainActions actions_;
    TListPanel* listPanel_ = nullptr;
    TDesktopNotifier* notifier_ = nullptr;
    std::unique_ptr<core::DownloadProgress> progress_;
    bool startPending_ = false;  // a search starts once the stopped one has ended
    bool wasSearching_ = false;
    bool enterSeen_ = false;  // the Return being handled
    bool geometryRestored_ = false;
    bool lastJobOffered_ = false;
    bool gaugeFinished_ = false;          // the bar shows the downloads all ended
    std::unique_ptr<core::KeptJob> job_;  // keeps the session's search in its file
    TThumbnailCache* thumbnails_ = nullptr;
    TAddressDropTarget* dropTarget_ = nullptr;
    std::unique_ptr<TLauncherProgress> launcher_;
    QString plainTitle_;      // the title without the progress
    QString offeredAddress_;  // the clipboard's address offered last
    // A job that goes on: the pages and pictures its earlier runs found.
    struct Carried {
        bool resumed = false;
        int pages = 0;
        int pictures = 0;
    } carried_;
    std::string startFailure_;  // why the running search's start page failed
    // The file that "还没有下载的文件" names while the status bar says it.
    std::string notDownloadedShown_;
    QString notDownloadedText_;
};

}  // namespace korvel::app
