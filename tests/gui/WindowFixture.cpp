/*
 * Implements the GUI tests' shared waiting, row comparison and main-window fixture. `SetUp` gives
 * each test a fresh temporary folder and dispatcher bridge; `OpenWindow` builds the window over
 * that folder and routes scanner messages, notifications and the ask and choose hooks into fixture
 * fields. `Rows`, `StatusText` and `SettingsText` read what the list, status bar and Config.ini
 * hold, and `SearchSettled` compares the list with the store's snapshot. `TearDown` answers a
 * closing question, closes the window, deletes armed answerers, drops the bridge and removes the
 * folder, in that order.
 */
#include "tests/gui/WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <ostream>

#include "app/PictureListModel.h"
#include "app/formimages.h"
#include "core/rows/PictureRows.h"
#include "core/search/SearchFlow.h"
#include "scanner/HttpScan.h"
#include "scanner/ScanImpl.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

namespace korvel::test {

// A function-local static, so the error report's callback can record before any fixture exists;
// `SetUp` clears it for each test.
std::vector<std::string>& ReportedErrors() {
    static std::vector<std::string> errors;
    return errors;
}

// `done` is tested before the clock, so a condition met exactly at the limit still counts; each
// round handles events for up to 20 ms and then sleeps 5 ms.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets googletest print rows readably when a comparison of rows fails.
void PrintTo(const ShownRow& row, std::ostream* out) {
    *out << "{" << row.id << ", " << row.url << ", " << row.size << ", " << row.savePath
         << ", state " << row.state << "}";
}

std::vector<ShownRow> Shown(const std::vector<core::PictureRow>& rows) {
    std::vector<ShownRow> shown;
    for (const auto& row : rows) {
        // The state is turned into an int to match the image index that `Rows` finds.
        shown.push_back({row.id, row.url, row.sizeText, row.savePath, static_cast<int>(row.state)});
    }
    return shown;
}

void WindowFixture::SetUp() {
    ReportedErrors().clear();
    folder_ = MakeTempDir("korvel-gui") + "/";
    // The bridge is created over the fixture's dispatcher and is reset in `TearDown` only after
    // the window is gone.
    bridge_.emplace(dispatcher_);
}

void WindowFixture::TearDown() {
    if (window_) {
        // Downloads still running ask before closing.
        AnswerNextQuestion(QMessageBox::Yes, nullptr, std::chrono::milliseconds(500));
        window_->close();
        window_.reset();
    }
    // A poll that has already ended was deleted with `deleteLater`, so its `QPointer` reads null
    // and deleting it does nothing.
    for (auto& answerer : answerers_) {
        delete answerer.data();
    }
    answerers_.clear();
    bridge_.reset();
    RemoveTree(folder_);
}

void WindowFixture::OpenWindow(const std::string& settingsFolder) {
    window_ = std::make_unique<app::TFrm_Main>(app::TFrm_Main::TSetup{
        .dispatcher = dispatcher_,
        .report = report_,
        .executableFolder = folder_,
        .settingsFolder = settingsFolder.empty() ? folder_ : settingsFolder,
        .dataFolder = folder_,
        .resultsFile = folder_ + "results.txt",
        .messageHook = [this](const std::string& text) { scannerMessages_.push_back(text); },
        .notify =
            [this](const QString& title, const QString& text) {
                notifications_.push_back((title + QStringLiteral(": ") + text).toStdString());
            },
        .ask = ask_,
        .chooseJobFile = chooseJobFile_,
        .chooseSaveFolder = chooseSaveFolder_,
    });
    // With `resizeOnOpen_` false the window keeps the size it creates itself with.
    if (resizeOnOpen_) {
        window_->resize(1280, 800);
    }
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

std::vector<ShownRow> WindowFixture::Rows() const {
    const QAbstractItemModel& model = *window_->Ui().ListView1->model();
    std::vector<ShownRow> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        // The size as the row holds it: the list shows it in human units.
        const auto text = [&](int column) {
            return model.index(row, column)
                .data(app::TPictureListModel::kRowTextRole)
                .toString()
                .toStdString();
        };
        using Model = app::TPictureListModel;
        ShownRow shown{text(Model::colId), text(Model::colUrl), text(Model::colSize),
                       text(Model::colSavePath), -1};
        const auto icon = model.index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        for (int state = 0; state <= 2; ++state) {
            // Icons are matched through their cache keys against `ImageList1` for states 0 to 2.
            if (icon.cacheKey() == app::ImageList1(state).cacheKey()) {
                shown.state = state;
            }
        }
        rows.push_back(shown);
    }
    return rows;
}

std::string WindowFixture::StatusText() const {
    // Panel 1 of the status bar holds the text the tests read.
    return window_->Ui().StatusBar1->PanelText(1).toStdString();
}

std::string WindowFixture::SettingsText() const {
    return ReadFile(folder_ + "Config.ini");
}

bool WindowFixture::Searching() const {
    return window_->HttpScan1().Impl().Running;
}

// Sizes arrive after their rows, and the list shows rows in batches: settled
// once every answer is in and shown.
bool WindowFixture::SearchSettled() const {
    // The list must also equal the store's snapshot, because sizes can arrive after their rows and
    // the list shows rows in batches.
    return !Searching() && window_->Flow().SizesPending() == 0 &&
           Rows() == Shown(window_->Rows().Snapshot());
}

void WindowFixture::AnswerNextQuestion(QMessageBox::StandardButton answer, std::string* asked,
                                       std::chrono::milliseconds limit) {
    // The poll runs every 10 ms, but only while events are being handled, such as during a modal
    // dialog or `WaitFor`. When it finds an active message box with that button, it records the
    // text, clicks the button and stops; otherwise it keeps polling until `limit`.
    auto* poll = new QTimer;
    // Shared so that every copy of the connected lambda reads the same start time.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, answer, asked, limit] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->button(answer) != nullptr) {
            if (asked != nullptr) {
                *asked = box->text().toStdString();
            }
            box->button(answer)->click();
        } else if (clock->elapsed() < limit.count()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
    answerers_.emplace_back(poll);
}

void WindowFixture::SearchAndWait(const std::string& url) {
    Ui().Combo_Url->setCurrentText(QString::fromStdString(url));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    // A failed wait ends only this method; the calling test then carries on with the search
    // unsettled.
    ASSERT_TRUE(WaitFor([this] { return SearchSettled(); }));
}

}  // namespace korvel::test
