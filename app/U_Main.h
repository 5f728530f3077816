#pragma once

#include <QMainWindow>
#include <QRect>

#include <memory>
#include <string>

#include "app/ErrorReport.h"
#include "platform/Dispatcher.h"
#include "platform/MessageHook.h"

namespace Ui {
class Frm_Main;
}

namespace korvel::core {
class DownloadRunner;
class PictureRows;
class SearchFlow;
class SettingsFile;
class SizeRequest;
}  // namespace korvel::core

namespace korvel::scanner {
class THttpScan;
}

namespace korvel::downloadbar {
class TDownBar;
}

namespace korvel::app {

class TPictureListModel;
class TQtIntervalTimer;

// The main window: the address and type boxes, the list of found pictures,
// the status bar with the download bar, and the menus. It owns the scanner,
// the picture rows and the download bar; the rules of searching and
// downloading are the application core's.
class TFrm_Main : public QMainWindow {
    Q_OBJECT

public:
    // Where the window finds its files and how it reports.
    struct TSetup {
        platform::Dispatcher& dispatcher;
        const TErrorReport& report;
        std::string executableFolder;       // ends with "/"
        std::string settingsFolder;         // ends with "/"; holds Config.ini
        std::string dataFolder;             // ends with "/"; holds the "Downloads" folder
        std::string resultsFile;            // the scanner's results file
        platform::MessageHook messageHook;  // the scanner's messages; empty: a message box
        // The help page of the interface's language; empty: help/index.html
        // in executableFolder.
        std::string helpPage = {};
    };

    explicit TFrm_Main(TSetup setup);
    ~TFrm_Main() override;

    // Reached by the tests and the screenshot script.
    Ui::Frm_Main& Ui() { return *ui_; }
    TPictureListModel& ListModel() { return *listModel_; }
    core::PictureRows& Rows() { return *rows_; }
    scanner::THttpScan& HttpScan1() { return *httpScan1_; }
    downloadbar::TDownBar& DownBar() { return *downBar_; }
    QWidget* DownBarGauge() const { return downBarGauge_; }
    core::DownloadRunner& Runner() { return *runner_; }
    core::SearchFlow& Flow() { return *searchFlow_; }
    TQtIntervalTimer& Timer1() { return *timer1_; }
    const QRect& PanelRect() const { return panelRect_; }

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

    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void TB_FindClick();
    void HttpScan1LinkFound(const std::string& UrlFound);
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

    TSetup setup_;
    const TErrorReport& report_;
    std::unique_ptr<Ui::Frm_Main> ui_;
    std::unique_ptr<core::SettingsFile> settingsFile_;
    std::unique_ptr<scanner::THttpScan> httpScan1_;
    std::unique_ptr<core::SizeRequest> idHttp1_;
    std::unique_ptr<core::SearchFlow> searchFlow_;
    std::unique_ptr<core::PictureRows> rows_;
    TPictureListModel* listModel_ = nullptr;
    std::unique_ptr<TQtIntervalTimer> timer1_;
    std::unique_ptr<downloadbar::TDownBar> downBar_;
    QWidget* downBarGauge_ = nullptr;  // shows downBar_'s gauge over status panel 3
    std::unique_ptr<core::DownloadRunner> runner_;
    QRect panelRect_;
};

}  // namespace korvel::app
