#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DispatcherBridge.h"
#include "app/ErrorReport.h"
#include "app/U_Main.h"
#include "core/rows/PictureRow.h"
#include "platform/Dispatcher.h"
#include "tests/gui/FixtureSite.h"

namespace korvel::test {

// What the application's general error report showed (the tests' report
// records instead of opening a message box).
std::vector<std::string>& ReportedErrors();

// Processes Qt's events until `done` holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// One row as the list shows it: the four columns and the state's image.
struct ShownRow {
    std::string id, url, size, savePath;
    int state = 0;
    bool operator==(const ShownRow&) const = default;
};
void PrintTo(const ShownRow& row, std::ostream* out);
// The store's rows as the list should show them.
std::vector<ShownRow> Shown(const std::vector<core::PictureRow>& rows);

// A main window over a temporary folder that stands for the executable's
// folder (Config.ini, Downloads, help), shown and active.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates and shows the window; `settingsFolder` empty: the temporary folder.
    void OpenWindow(const std::string& settingsFolder = "");
    app::TFrm_Main& Window() { return *window_; }
    Ui::Frm_Main& Ui() { return window_->Ui(); }

    std::vector<ShownRow> Rows() const;
    std::string StatusText() const;
    std::string SettingsText() const;  // Config.ini as it is on disk
    std::string Downloads() const { return folder_ + "Downloads"; }
    bool Searching() const;
    // The search has ended and the list shows every row with its size.
    bool SearchSettled() const;

    // Answers the next question box the window asks with `answer` (within
    // `limit`); `asked` receives its text. Arm it before the action that asks.
    void AnswerNextQuestion(QMessageBox::StandardButton answer, std::string* asked = nullptr,
                            std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Types `url` into the address box, presses "搜索图片" and waits for the end.
    void SearchAndWait(const std::string& url);

    std::string folder_;  // ends with "/"
    std::vector<std::string> scannerMessages_;
    platform::Dispatcher dispatcher_;
    std::optional<app::TDispatcherBridge> bridge_;
    app::TErrorReport report_{[](QWidget*, const QString& message) {
        ReportedErrors().push_back(message.toStdString());
    }};
    std::unique_ptr<app::TFrm_Main> window_;
    bool resizeOnOpen_ = true;                // OpenWindow gives the window 1280 by 800
    std::vector<std::string> notifications_;  // "title: text" of each one
    // The window's yes/no questions and job file choices go here when set.
    std::function<bool(const QString& title, const QString& text)> ask_;
    std::function<QString(bool forSaving)> chooseJobFile_;
    std::function<QString(const QString& current)> chooseSaveFolder_;
    // The question answerers still armed; a test's end disarms them.
    std::vector<QPointer<QTimer>> answerers_;
};

}  // namespace korvel::test
