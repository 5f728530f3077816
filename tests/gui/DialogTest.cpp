/*
 * Drives the option dialog, the about box and the help commands through Qt Test, checking what
 * each shows and what reaches the settings store. Tests that open a dialog from the main window's
 * menu first queue a check with WhenModal, because the dialog runs modally and the queued timer
 * must find it, edit it and close it before the trigger returns. Tests that build a dialog
 * directly pass a settings object and an error-report callback, often RecordingSettings, whose log
 * of key=value writes shows the order of writes and where they stop. UrlRecorder takes the place
 * of the desktop's URL handlers, so opened links are recorded and nothing launches.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <optional>
#include <stdexcept>

#include "app/HelpPage.h"
#include "app/U_About.h"
#include "app/U_Option.h"
#include "core/settings/AppFolders.h"
#include "core/settings/MemorySettings.h"
#include "core/settings/SettingsFile.h"
#include "core/settings/SettingsWriteError.h"
#include "scanner/HttpScan.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

// Records what the desktop asks to open, in place of a browser or mail program.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Registers this object as the handler for each scheme; QDesktopServices then calls the slot
    // named "Open" instead of passing the URL to the system, so that string must match the slot
    // below.
    explicit UrlRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
        for (const QString& scheme : schemes_) {
            QDesktopServices::setUrlHandler(scheme, this, "Open");
        }
    }
    // Unregisters each scheme so later tests get the platform handling back instead of a handler
    // pointing at a destroyed object.
    ~UrlRecorder() override {
        for (const QString& scheme : schemes_) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    // URLs in the order they were handed to Open; tests clear it between cases.
    std::vector<QUrl> opened;

public slots:
    // Called by QDesktopServices::openUrl through the name given in the constructor; it only
    // records, so nothing is opened.
    void Open(const QUrl& url) { opened.push_back(url); }

private:
    // Kept so the destructor unsets exactly the schemes that were set.
    QStringList schemes_;
};

namespace {

// Runs `check` on the modal dialog of type T once it is up, then lets the
// caller's blocking call go on. Bounded: gives up after about two seconds.
template <typename T>
void WhenModal(std::function<void(T&)> check, int triesLeft = 100) {
    // Polls every 20 ms: with the default of 100 retries there are 101 attempts, about two
    // seconds, before failing. The timer fires inside the nested event loop of the caller's
    // blocking call, which is why the check can see and close the dialog. Each retry gets a copy
    // of check.
    QTimer::singleShot(20, [check = std::move(check), triesLeft] {
        // qobject_cast yields null both when no modal widget is up and when the modal widget is of
        // another type, so either case keeps polling.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            check(*dialog);
        } else if (triesLeft > 0) {
            WhenModal<T>(check, triesLeft - 1);
        } else {
            // Records a non-fatal gtest failure and stops polling.
            ADD_FAILURE() << "the dialog did not open";
        }
    });
}

// Looks a child up by object name; a missing one adds a failure naming it before the caller uses
// the returned pointer.
template <typename T>
T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Writes a Config.ini with every first-dialog setting filled before the window opens, so the
// dialog starts from known values; LargestSrcsetOnly is left out so its box starts unchecked.
class OptionDialog : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Written before OpenWindow so the values are in the file when the window starts.
        WriteFile(folder_ + "Config.ini",
                  "[Config]\nImgSize=0x10\nSaveDirectory=/srv/pics\nLevel=2\nurl=http://a/\n"
                  "Parallel=4\nClassic=1\nKeepFolders=1\n");
        OpenWindow();
    }
};

// Opens the option dialog from menu item N15, checks the loaded values, edits every field and
// accepts with OK, then reads the saved file.
TEST_F(OptionDialog, ShowsTheSettingsAndWritesWhatWasTyped) {
    bool shown = false;
    WhenModal<app::TFrm_Option>([&](app::TFrm_Option& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "系统设置");
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_ImgSize")->text(), "0x10");
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_Path")->text(), "/srv/pics");
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_level")->text(), "2");
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_Parallel")->text(), "4");
        EXPECT_TRUE(Child<QCheckBox>(dialog, "Check_Classic")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(dialog, "Check_LargestSrcsetOnly")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(dialog, "Check_KeepFolders")->isChecked());
        Child<QCheckBox>(dialog, "Check_KeepFolders")->setChecked(false);
        Child<QCheckBox>(dialog, "Check_Classic")->setChecked(false);
        Child<QCheckBox>(dialog, "Check_LargestSrcsetOnly")->setChecked(true);
        Child<QLineEdit>(dialog, "Edit_ImgSize")->setText("7");
        Child<QLineEdit>(dialog, "Edit_Path")->setText("/srv/其他");
        Child<QLineEdit>(dialog, "Edit_level")->setText("4");
        // An emptied Parallel field is stored empty; the final check expects ParallelDownloads()
        // to read 1 from it.
        Child<QLineEdit>(dialog, "Edit_Parallel")->setText("");
        shown = true;
        QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
    });
    // Opens the dialog; the queued check fills and accepts it while this call is still running.
    Ui().N15->trigger();

    // Fails here if the dialog never became the active modal widget within the polling time.
    ASSERT_TRUE(shown);
    // Matches substrings of the raw file text, so the order of keys and any other keys in the file
    // do not matter.
    const std::string text = SettingsText();
    EXPECT_NE(text.find("ImgSize=7"), std::string::npos) << text;
    EXPECT_NE(text.find("SaveDirectory=/srv/其他"), std::string::npos) << text;
    EXPECT_NE(text.find("Level=4"), std::string::npos) << text;
    EXPECT_NE(text.find("Classic=0"), std::string::npos) << text;
    EXPECT_NE(text.find("LargestSrcsetOnly=1"), std::string::npos) << text;
    EXPECT_NE(text.find("KeepFolders=0"), std::string::npos) << text;
    EXPECT_EQ(core::SettingsFile(folder_).ParallelDownloads(), 1) << text;
    // No modal widget remains after OK, showing the dialog closed itself.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An empty field shows the value in force in its place, without storing it.
using OptionDialogDefaults = WindowFixture;

// Only SaveDirectory exists, as an empty value, so each field should be empty with the value in
// force as placeholder, and OK must store empty values rather than the placeholders.
TEST_F(OptionDialogDefaults, EmptyFieldsShowTheDefaultsInForceAsPlaceholders) {
    OpenWindow();
    // The user emptied the folder; the other keys were never set.
    core::SettingsFile(folder_).WriteString("Config", "SaveDirectory", "");
    const std::string before = SettingsText();
    // Read before the dialog opens because the level placeholder is the scanner's current depth,
    // not a fixed number.
    const int scannerDepth = Window().HttpScan1().DepthSearchLevel();
    bool shown = false;
    WhenModal<app::TFrm_Option>([&](app::TFrm_Option& dialog) {
        // The test program is a portable copy: its next start saves beside it.
        const std::vector<std::pair<const char*, QString>> placeholders = {
            {"Edit_ImgSize", "0"},
            {"Edit_Path", QString::fromStdString(core::ExecutableFolder() + "Downloads")},
            {"Edit_level", QString::number(scannerDepth)},
            {"Edit_Parallel", "1"},
        };
        // The field's text must be empty; only the placeholder carries the value in force.
        for (const auto& [name, placeholder] : placeholders) {
            EXPECT_EQ(Child<QLineEdit>(dialog, name)->text(), "") << name;
            EXPECT_EQ(Child<QLineEdit>(dialog, name)->placeholderText(), placeholder) << name;
        }
        shown = true;
        QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
    });
    Ui().N15->trigger();

    ASSERT_TRUE(shown);
    const std::string after = SettingsText();
    // Each pattern ends at the newline, so a stored placeholder such as "ImgSize=0" would not
    // match.
    for (const char* stored : {"ImgSize=\n", "SaveDirectory=\n", "Level=\n", "Parallel=\n"}) {
        EXPECT_NE(after.find(stored), std::string::npos) << stored << after;
    }
    // Level was absent before, so its empty entry afterwards was written by the dialog's OK rather
    // than left over.
    EXPECT_EQ(before.find("Level="), std::string::npos) << before;
}

// Three ways to leave without OK: the close button BitBtn1, the window's close box and Escape;
// each must leave the file unchanged despite edits.
TEST_F(OptionDialog, CloseAndTheCloseBoxWriteNothing) {
    // One snapshot for all passes, so a write by an earlier pass also fails every later
    // comparison.
    const std::string before = SettingsText();
    using Closer = std::function<void(app::TFrm_Option&)>;
    const std::vector<std::pair<const char*, Closer>> closers = {
        {"关闭(&E)",
         [](app::TFrm_Option& d) {
             QTest::mouseClick(Child<QPushButton>(d, "BitBtn1"), Qt::LeftButton);
         }},
        {"close box", [](app::TFrm_Option& d) { d.close(); }},
        {"Escape", [](app::TFrm_Option& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const auto& [name, closeDialog] : closers) {
        bool shown = false;
        // closeDialog is copied by an init-capture so the deferred lambda holds its own closer;
        // shown is captured by reference and outlives the trigger call.
        WhenModal<app::TFrm_Option>([&, closeDialog = closeDialog](app::TFrm_Option& dialog) {
            // Edits that would change the file if a closer saved them: a new size and an emptied
            // path.
            Child<QLineEdit>(dialog, "Edit_ImgSize")->setText("99");
            Child<QLineEdit>(dialog, "Edit_Path")->setText("");
            shown = true;
            closeDialog(dialog);
        });
        Ui().N15->trigger();
        EXPECT_TRUE(shown) << name;
        // Comparing the whole text catches any write, including to keys the test never touched.
        EXPECT_EQ(SettingsText(), before) << name;
    }
}

// Settings that record every write and refuse the one of `refusedKey`.
class RecordingSettings : public core::MemorySettings {
public:
    // Logs key=value before deciding to throw, so a refused write is still the last entry of
    // written; only writes that pass reach MemorySettings.
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override {
        written.push_back(key + "=" + value);
        if (key == refusedKey) {
            // The error carries a fixed path, so the dialog's report reads "Unable to write to
            // /cfg/Config.ini", as the write-order test expects.
            throw core::SettingsWriteError("/cfg/Config.ini");
        }
        core::MemorySettings::WriteString(section, key, value);
    }
    // When it matches no key that is written, every write goes through.
    std::string refusedKey;
    // Every attempted write in call order, the refused one included.
    std::vector<std::string> written;
};

// A number out of its range, or no number, is refused with the range before
// anything is written, and the dialog stays open on that field.
TEST(OptionDialogRanges, ValuesOutOfRangeAreRefusedWithTheAllowedRange) {
    struct Case {
        const char* field;
        std::string text;
        std::string message;
    };
    // Each case makes one field invalid: values past the 32-bit int range (2147483648), a lower
    // bound minus one (0, -1), an upper bound plus one (17, 2147484), an exponent form and
    // non-numbers.
    const std::vector<Case> cases = {
        {"Edit_Parallel", "2147483648", "同时下载须为 1 到 16 的整数，或留空"},
        {"Edit_Parallel", "0", "同时下载须为 1 到 16 的整数，或留空"},
        {"Edit_Parallel", "17", "同时下载须为 1 到 16 的整数，或留空"},
        {"Edit_level", "1e21", "搜索深度须为 1 到 1073741824 的整数，或留空"},
        {"Edit_level", "0", "搜索深度须为 1 到 1073741824 的整数，或留空"},
        {"Edit_ImgSize", "abc", "图片大小须为 0 到 2147483 的整数，或留空"},
        {"Edit_ImgSize", "2147484", "图片大小须为 0 到 2147483 的整数，或留空"},
        {"Edit_ImgSize", "-1", "图片大小须为 0 到 2147483 的整数，或留空"},
    };
    // Fresh settings and dialog per case, so no write or error carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        // ReportedErrors is shared across tests, so it is cleared before each case and again at
        // the end.
        ReportedErrors().clear();
        RecordingSettings settings;
        app::TErrorReport report([](QWidget*, const QString& message) {
            ReportedErrors().push_back(message.toStdString());
        });
        // Built directly rather than through the menu, so show() does not block and the test can
        // press OK and inspect afterwards.
        app::TFrm_Option dialog(nullptr, settings, report);
        dialog.show();
        // Valid values in the other fields, so the only refusal comes from the case's field; an
        // empty level is allowed.
        Child<QLineEdit>(dialog, "Edit_ImgSize")->setText("0x10");
        Child<QLineEdit>(dialog, "Edit_level")->setText("");
        Child<QLineEdit>(dialog, "Edit_Parallel")->setText("16");
        // Set after the defaults, so the case's field overrides one of them.
        Child<QLineEdit>(dialog, c.field)->setText(QString::fromStdString(c.text));
        QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
        // An empty log shows the check runs before the first write, not merely that writing
        // stopped at the bad field.
        EXPECT_TRUE(settings.written.empty());
        EXPECT_TRUE(dialog.isVisible());
        // Exactly one message per refused OK, worded with the field's allowed range.
        EXPECT_EQ(ReportedErrors(), std::vector<std::string>{c.message});
    }
    ReportedErrors().clear();
}

// The network fields are checked like the others: a value their setting
// does not take is refused with what the field takes, and Config.ini stays
// as it was (before, such a value was saved and silently ignored).
using OptionDialogNetworkChecks = WindowFixture;

// Same rule for the network fields, but against a real SettingsFile in the fixture folder, so the
// file text itself shows nothing was saved.
TEST_F(OptionDialogNetworkChecks, BadValuesAreRefusedWithWhatTheFieldTakes) {
    struct Case {
        const char* field;
        QString text;
        std::string message;
    };
    const std::string rate = "每主机每秒请求数须为不小于 0 的数（可带小数），或留空";
    const std::string cap = "重试等待上限须为 0 到 86400 的整数，或留空";
    const std::string limit =
        "下载限速须为 0 到 1099511627776 的整数，可加 k（×1024）或 m（×1048576），或留空";
    // Besides plain bad numbers, "2/s" adds unit text, "1.5m" mixes a fraction with a suffix, "200
    // kb" has a space and an unknown suffix, and the Headers case quotes back the line without a
    // colon.
    const std::vector<Case> cases = {
        {"Edit_RequestRate", "abc", rate},
        {"Edit_RequestRate", "-0.5", rate},
        {"Edit_RequestRate", "2/s", rate},
        {"Edit_RetryAfterCap", "abc", cap},
        {"Edit_RetryAfterCap", "-1", cap},
        {"Edit_RetryAfterCap", "86401", cap},
        {"Edit_LimitRate", "-1", limit},
        {"Edit_LimitRate", "1.5m", limit},
        {"Edit_LimitRate", "200 kb", limit},
        {"Edit_Headers", "Referer: http://a/\nNo colon here",
         "附加请求头的每一行须形如“名称: 值”，“No colon here”不是"},
        {"Edit_PictureSizeLimit", "1g",
         "单张图片上限须为 0 到 1099511627776 的整数，可加 k（×1024）或 m（×1048576），或留空"},
        {"Edit_MinimumRate", "-1k",
         "最低速度须为 0 到 1099511627776 的整数，可加 k（×1024）或 m（×1048576），或留空"},
        {"Edit_MinimumRateTime", "86401", "最低速度时长须为 0 到 86400 的整数，或留空"},
    };
    // Written once before the loop; ImgSize=5 differs from the 7 typed in each case, so any save
    // would show in the comparison.
    WriteFile(folder_ + "Config.ini",
              "[Config]\nImgSize=5\nRequestRate=2\nLimitRate=200k\nRetryAfterCap=30\n");
    const std::string before = SettingsText();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text.toStdString());
        ReportedErrors().clear();
        // A fresh SettingsFile per case reads the file again; report_ comes from the fixture, and
        // the checks below expect it to add to ReportedErrors.
        core::SettingsFile settings(folder_);
        app::TFrm_Option dialog(nullptr, settings, report_);
        dialog.show();
        // A change elsewhere that would be written if the check let it through.
        Child<QLineEdit>(dialog, "Edit_ImgSize")->setText("7");
        // Headers is a multi-line QPlainTextEdit; findChild returns null for the other fields,
        // which take the line-edit branch.
        if (auto* headers = dialog.findChild<QPlainTextEdit*>(c.field)) {
            headers->setPlainText(c.text);
        } else {
            Child<QLineEdit>(dialog, c.field)->setText(c.text);
        }
        QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
        EXPECT_EQ(ReportedErrors(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(SettingsText(), before);
    }
    ReportedErrors().clear();
}

// With valid values the four first fields and the two changed check boxes are written in a fixed
// order; a refused write stops the rest, reports the error and keeps the dialog open.
TEST(OptionDialogWrites, GoInOrderAndStopAtARefusedWriteWithTheDialogOpen) {
    struct Case {
        std::string refusedKey;
        std::vector<std::string> written;
        bool staysOpen;
    };
    // Worked case: refusing Level logs ImgSize=5, SaveDirectory=/p, Level=3 and nothing after,
    // because the log entry comes before the throw.
    const std::vector<Case> cases = {
        // The unchanged srcset box writes nothing.
        {"",
         {"ImgSize=5", "SaveDirectory=/p", "Level=3", "Parallel=2", "KeepFolders=1", "Classic=1"},
         false},
        {"Level", {"ImgSize=5", "SaveDirectory=/p", "Level=3"}, true},
        {"SaveDirectory", {"ImgSize=5", "SaveDirectory=/p"}, true},
        {"ImgSize", {"ImgSize=5"}, true},
    };
    for (const auto& c : cases) {
        ReportedErrors().clear();
        RecordingSettings settings;
        // No key matches in the first case, so every write passes and the dialog closes.
        settings.refusedKey = c.refusedKey;
        app::TErrorReport report([](QWidget*, const QString& message) {
            ReportedErrors().push_back(message.toStdString());
        });
        app::TFrm_Option dialog(nullptr, settings, report);
        dialog.show();
        Child<QLineEdit>(dialog, "Edit_ImgSize")->setText("5");
        Child<QLineEdit>(dialog, "Edit_Path")->setText("/p");
        Child<QLineEdit>(dialog, "Edit_level")->setText("3");
        Child<QLineEdit>(dialog, "Edit_Parallel")->setText("2");
        // Both boxes are written, after the four fields and KeepFolders before Classic, as the
        // first case's expected log shows.
        Child<QCheckBox>(dialog, "Check_Classic")->setChecked(true);
        Child<QCheckBox>(dialog, "Check_KeepFolders")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);

        EXPECT_EQ(settings.written, c.written) << c.refusedKey;
        EXPECT_EQ(dialog.isVisible(), c.staysOpen) << c.refusedKey;
        // No error when nothing is refused; otherwise one message built from the exception's path.
        const std::vector<std::string> expectedErrors =
            c.refusedKey.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Unable to write to /cfg/Config.ini"};
        EXPECT_EQ(ReportedErrors(), expectedErrors) << c.refusedKey;
    }
}

// A stored value shows in its field and is not written again while unchanged; edited network
// fields are written after the four always-written fields.
TEST(OptionDialogNetwork, WritesOnlyWhatChangedAndShowsItAgain) {
    RecordingSettings settings;
    settings.WriteString("Config", "UserAgent", "Old/1");
    // Clears the log so only the dialog's writes are compared.
    settings.written.clear();
    app::TErrorReport report([](QWidget*, const QString&) {});
    {
        // Scoped so the dialog is gone before the log is checked and before a second dialog reads
        // the same settings.
        app::TFrm_Option dialog(nullptr, settings, report);
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_RetryAfterCap")->text(), "60");  // the default
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_UserAgent")->text(), "Old/1");
        EXPECT_FALSE(Child<QCheckBox>(dialog, "Check_RobotsObey")->isChecked());
        Child<QLineEdit>(dialog, "Edit_RequestRate")->setText("2.5");
        Child<QCheckBox>(dialog, "Check_RobotsObey")->setChecked(true);
        Child<QLineEdit>(dialog, "Edit_CookiesFile")->setText("/home/u/cookies.txt");
        // Header text with an empty line and padded spaces; the expected stored value drops the
        // blank line, trims each line and joins lines with a tab.
        Child<QPlainTextEdit>(dialog, "Edit_Headers")
            ->setPlainText("Referer: http://a/\n\n  X-Test: yes  \n");
        QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
    }
    // UserAgent is absent from the log because it kept its stored value.
    EXPECT_EQ(
        settings.written,
        (std::vector<std::string>{
            "ImgSize=", "SaveDirectory=", "Level=", "Parallel=", "RequestRate=2.5", "RobotsObey=1",
            "CookiesFile=/home/u/cookies.txt", "Headers=Referer: http://a/\tX-Test: yes"}));
    // A new dialog over the same settings shows the stored headers split back into lines at the
    // tab.
    app::TFrm_Option again(nullptr, settings, report);
    EXPECT_EQ(Child<QLineEdit>(again, "Edit_RequestRate")->text(), "2.5");
    EXPECT_TRUE(Child<QCheckBox>(again, "Check_RobotsObey")->isChecked());
    EXPECT_EQ(Child<QPlainTextEdit>(again, "Edit_Headers")->toPlainText(),
              "Referer: http://a/\nX-Test: yes");
}

// Each check box, spin box and field of a setting shows the value in force
// (the stored one, else its default, also in place of a value it cannot
// take), writes nothing while unchanged and writes its key once changed.
TEST(OptionDialogControls, ShowTheValueInForceAndWriteOnlyWhatChanged) {
    struct Case {
        const char* control;
        const char* key;
        const char* stored;  // nullptr: no value in the file
        QVariant shown;
        QVariant changed;
        std::string written;
    };
    // Some cases store a value the control cannot take, for example PageTimeout stored as 0 shows
    // 300, the same as with nothing stored, and MinHeight stored as "abc" shows 0.
    const std::vector<Case> cases = {
        {"Check_AutoDownload", "AutoDownload", nullptr, true, false, "AutoDownload=0"},
        {"Check_AutoDownload", "AutoDownload", "0", false, true, "AutoDownload=1"},
        {"Check_OfferClipboard", "OfferClipboard", nullptr, false, true, "OfferClipboard=1"},
        {"Check_ServerTimestamps", "ServerTimestamps", nullptr, true, false, "ServerTimestamps=0"},
        {"Check_ResumeWithoutValidators", "ResumeWithoutValidators", "1", true, false,
         "ResumeWithoutValidators=0"},
        {"Check_FullSizeOnly", "FullSizeOnly", nullptr, false, true, "FullSizeOnly=1"},
        {"Check_SkipDuplicates", "SkipDuplicates", nullptr, false, true, "SkipDuplicates=1"},
        {"Check_Render", "Render", "1", true, false, "Render=0"},
        {"Spin_NextPages", "NextPages", nullptr, 200, 0, "NextPages=0"},
        {"Spin_MinWidth", "MinWidth", "640", 640, 800, "MinWidth=800"},
        {"Spin_MinHeight", "MinHeight", "abc", 0, 480, "MinHeight=480"},
        {"Spin_PageTimeout", "PageTimeout", nullptr, 300, 20, "PageTimeout=20"},
        {"Spin_PageTimeout", "PageTimeout", "0", 300, 1, "PageTimeout=1"},
        {"Spin_RenderTime", "RenderTime", nullptr, 10, 30, "RenderTime=30"},
        {"Spin_RenderPages", "RenderPages", "99", 2, 4, "RenderPages=4"},
        {"Edit_PictureSizeLimit", "PictureSizeLimit", nullptr, "", "10m", "PictureSizeLimit=10m"},
        {"Edit_MinimumRate", "MinimumRate", "2k", "2k", "", "MinimumRate="},
        {"Edit_MinimumRateTime", "MinimumRateTime", nullptr, "", "30", "MinimumRateTime=30"},
    };
    // The four fields of the first dialog are always written.
    const std::vector<std::string> always = {"ImgSize=", "SaveDirectory=", "Level=", "Parallel="};
    // Reads a control by type: check box as bool, spin box as int, anything else as a QLineEdit's
    // text.
    const auto value = [](QWidget& control) -> QVariant {
        if (auto* box = qobject_cast<QCheckBox*>(&control)) {
            return box->isChecked();
        }
        if (auto* spin = qobject_cast<QSpinBox*>(&control)) {
            return spin->value();
        }
        return qobject_cast<QLineEdit*>(&control)->text();
    };
    // Sets a control as a user would; click() toggles a check box, so the EXPECT confirms the
    // toggle landed on the case's target value.
    const auto change = [](QWidget& control, const QVariant& to) {
        if (auto* box = qobject_cast<QCheckBox*>(&control)) {
            box->click();  // as a user's click: toggles it
            EXPECT_EQ(box->isChecked(), to.toBool());
        } else if (auto* spin = qobject_cast<QSpinBox*>(&control)) {
            spin->setValue(to.toInt());
        } else {
            qobject_cast<QLineEdit*>(&control)->setText(to.toString());
        }
    };
    // One callback for all cases; ReportedErrors is cleared per case.
    app::TErrorReport report([](QWidget*, const QString& message) {
        ReportedErrors().push_back(message.toStdString());
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " from " + (c.stored ? c.stored : "(none)"));
        ReportedErrors().clear();
        RecordingSettings settings;
        // Stored through WriteString, which also logs it, hence the clear before each dialog.
        if (c.stored != nullptr) {
            settings.WriteString("Config", c.key, c.stored);
        }
        {
            // First pass: open, compare the shown value, press OK unchanged; only the four
            // always-written keys may appear.
            settings.written.clear();
            app::TFrm_Option dialog(nullptr, settings, report);
            QWidget* control = Child<QWidget>(dialog, c.control);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(value(*control), c.shown);
            QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
            EXPECT_EQ(settings.written, always);
        }
        {
            // Second pass: change this one control and press OK; the log must be the four keys
            // plus this control's key last.
            settings.written.clear();
            app::TFrm_Option dialog(nullptr, settings, report);
            // Shown here so isVisible() after OK tells whether the dialog closed.
            dialog.show();
            QWidget* control = Child<QWidget>(dialog, c.control);
            ASSERT_NE(control, nullptr);
            change(*control, c.changed);
            QTest::mouseClick(Child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
            std::vector<std::string> expected = always;
            expected.push_back(c.written);
            EXPECT_EQ(settings.written, expected);
            EXPECT_FALSE(dialog.isVisible());
        }
        // A third dialog reads back what was written, so the changed value must survive the round
        // trip.
        app::TFrm_Option again(nullptr, settings, report);
        EXPECT_EQ(value(*Child<QWidget>(again, c.control)), c.changed);
        EXPECT_TRUE(ReportedErrors().empty());
    }
}

// The folder picker is the constructor's last argument: it gets the current path and returns the
// chosen one, an empty answer meaning cancelled.
TEST(OptionDialogFolder, ThePickerReplacesThePathUnlessCancelled) {
    core::MemorySettings settings;
    settings.WriteString("Config", "SaveDirectory", "/old");
    app::TErrorReport report([](QWidget*, const QString&) {});
    QString answer;
    QString startedAt;
    app::TFrm_Option dialog(nullptr, settings, report, [&](QWidget*, const QString& current) {
        startedAt = current;
        return answer;
    });
    // The picker is a QAction named Edit_PathButton, triggered directly instead of clicked.
    auto* picker = dialog.findChild<QAction*>("Edit_PathButton");
    ASSERT_NE(picker, nullptr);
    auto* path = Child<QLineEdit>(dialog, "Edit_Path");

    answer = "/chosen/folder";
    picker->trigger();
    // The picker starts from the path shown in the field, here the stored one.
    EXPECT_EQ(startedAt, "/old");
    EXPECT_EQ(path->text(), "/chosen/folder");

    answer = "";  // cancelled
    picker->trigger();
    // An empty answer leaves the previous pick in the field.
    EXPECT_EQ(path->text(), "/chosen/folder");
    // Picking only edits the field; nothing is written without OK.
    EXPECT_EQ(settings.ReadString("Config", "SaveDirectory", ""), "/old");
}

using AboutBox = WindowFixture;

// Opens the about box from N9, closes it with OK and checks that reactivating the window shows the
// download gauge again at the panel's rectangle, without a second DownBar.
TEST_F(AboutBox, ClosingTheBoxActivatesTheWindowAndPlacesTheOneBarAgain) {
    OpenWindow();
    QWidget* gauge = Window().DownBarGauge();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->geometry(), Window().PanelRect());
    // Hidden and out of place until the window is activated again.
    gauge->hide();
    gauge->setGeometry(0, 0, 5, 5);

    bool shown = false;
    WhenModal<app::TFrm_About>([&](app::TFrm_About& box) {
        EXPECT_EQ(box.windowTitle(), "关于...");
        EXPECT_EQ(Child<QLabel>(box, "Label1")->text(), "Korvel V1.60 (Build 20100301)");
        shown = true;
        QTest::mouseClick(Child<QPushButton>(box, "BtnOK"), Qt::LeftButton);
    });
    Ui().N9->trigger();

    ASSERT_TRUE(shown);
    // The window manager activates the owner again; the offscreen platform
    // has none, so the test does its part.
    if (!Window().isActiveWindow()) {
        Window().activateWindow();
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    // Waits up to two seconds for the gauge to be shown.
    EXPECT_TRUE(WaitFor([&] { return gauge->isVisible(); }, 2s));
    EXPECT_EQ(gauge->geometry(), Window().PanelRect());
    // Exactly one widget named DownBar, and it is the same gauge object, so activation reuses it
    // instead of making another.
    EXPECT_EQ(Window().findChildren<QWidget*>("DownBar").size(), 1);
    EXPECT_EQ(Window().DownBarGauge(), gauge);
    EXPECT_EQ(gauge->parentWidget(), Ui().StatusBar1);
    // Panel 3 of the status bar is expected at width 150.
    EXPECT_EQ(Ui().StatusBar1->PanelWidth(3), 150);
}

// For each link label, a mouse move must set the pointing-hand override cursor, a click must hand
// its URL to the desktop, and a Leave event must remove the override.
TEST(AboutBoxLinks, OpenTheMakersAddressesWithTheHandCursorOverThem) {
    // Both schemes are recorded so the clicks open nothing real.
    UrlRecorder recorder({"mailto", "https"});
    app::TFrm_About box(nullptr);
    box.show();
    // Waits until exposed so the labels have geometry for mapToGlobal and the clicks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    for (const char* name : {"Label3", "Label5"}) {
        auto* label = Child<QLabel>(box, name);
        // A move with no button held, at a point inside the label.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &move);
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << name;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor) << name;
        QTest::mouseClick(label, Qt::LeftButton);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        // No override left after Leave, so the cursor set on the move was removed rather than
        // stacked.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << name;
    }

    // Label3 yields the mail target and Label5 the web target, in loop order.
    ASSERT_EQ(recorder.opened.size(), 2u);
    EXPECT_EQ(recorder.opened[0], app::TFrm_About::MailTarget());
    EXPECT_EQ(recorder.opened[0].scheme(), "mailto");
    // The query is compared fully decoded, so the subject matches as text whatever its
    // percent-encoding.
    EXPECT_EQ(recorder.opened[0].query(QUrl::FullyDecoded), "subject=意见");
    EXPECT_EQ(recorder.opened[1], app::TFrm_About::WebTarget());
    EXPECT_EQ(recorder.opened[1].scheme(), "https");
}

// The rows show the project's own addresses; a build without one hides its
// row instead of showing an empty link (or a stand-in address).
TEST(AboutBoxLinks, ShowTheProjectsOwnAddressesAndHideARowWithoutOne) {
    struct Case {
        app::TFrm_About::TAddresses addresses;
        bool mailRow;
        bool webRow;
    };
    // The maker's addresses are checked first, then three address sets: both, none, and web only.
    const app::TFrm_About::TAddresses own = app::TFrm_About::MakerAddresses();
    EXPECT_EQ(own.web, "https://github.com/korvel-app/korvel");
    EXPECT_EQ(own.mail, "korvel@users.noreply.github.com");
    // Label2 and Label3 form the mail row, Label4 and Label5 the web row; Label1 is visible in
    // every case.
    for (const Case& c :
         {Case{own, true, true}, Case{{"", ""}, false, false}, Case{{"", own.web}, false, true}}) {
        // Built with the case's addresses instead of the maker's.
        app::TFrm_About box(nullptr, c.addresses);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        for (const char* name : {"Label2", "Label3"}) {
            EXPECT_EQ(Child<QLabel>(box, name)->isVisible(), c.mailRow) << name;
        }
        for (const char* name : {"Label4", "Label5"}) {
            EXPECT_EQ(Child<QLabel>(box, name)->isVisible(), c.webRow) << name;
        }
        // The link text equals the address even when empty, since a hidden row still holds its
        // text.
        EXPECT_EQ(Child<QLabel>(box, "Label3")->text(), c.addresses.mail);
        EXPECT_EQ(Child<QLabel>(box, "Label5")->text(), c.addresses.web);
        EXPECT_TRUE(Child<QLabel>(box, "Label1")->isVisible());
        EXPECT_TRUE(Child<QLabel>(box, "Label6")->text().contains("MIT"));
    }
}

using MainWindowMenuTargets = WindowFixture;

// With the help page present, TB_Clear and N6 open it as a file URL, while N7 and N8 open the
// about box's web and mail targets; each command must open exactly one URL.
TEST_F(MainWindowMenuTargets, HelpWebAndMailCommandsOpenTheirTargets) {
    std::filesystem::create_directories(folder_ + "help");
    WriteFile(folder_ + "help/index.html", "<html lang=\"zh\"></html>");
    OpenWindow();
    // Made after OpenWindow, so the handlers are in place only while the commands run.
    UrlRecorder recorder({"mailto", "https", "file"});
    const QUrl help = QUrl::fromLocalFile(QString::fromStdString(folder_ + "help/index.html"));
    const std::vector<std::pair<std::function<void()>, QUrl>> cases = {
        {[this] { QTest::mouseClick(Ui().TB_Clear, Qt::LeftButton); }, help},
        {[this] { Ui().N6->trigger(); }, help},
        {[this] { Ui().N7->trigger(); }, app::TFrm_About::WebTarget()},
        {[this] { Ui().N8->trigger(); }, app::TFrm_About::MailTarget()},
    };
    // The index is streamed with each failure to tell which command broke.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        recorder.opened.clear();
        cases[i].first();
        ASSERT_EQ(recorder.opened.size(), 1u) << i;
        EXPECT_EQ(recorder.opened[0], cases[i].second) << i;
    }
    EXPECT_TRUE(ReportedErrors().empty());
}

// The window's Help commands say so when the page is missing, naming it.
TEST_F(MainWindowMenuTargets, HelpWithoutItsPageSaysSoNamingTheFile) {
    // No help folder is written, so the page is missing; both commands must show a message naming
    // the full path and hand no file URL to the desktop.
    OpenWindow();
    UrlRecorder recorder({"file"});
    const std::string page = folder_ + "help/index.html";
    for (const auto& open : std::vector<std::function<void()>>{
             [this] { QTest::mouseClick(Ui().TB_Clear, Qt::LeftButton); },
             [this] { Ui().N6->trigger(); }}) {
        QString message;
        // Queued before each command because the message box blocks; accept() lets the command
        // return.
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            message = box.text();
            box.accept();
        });
        open();
        EXPECT_TRUE(message.contains(QStringLiteral("找不到帮助文件"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromStdString(page))) << message.toStdString();
    }
    EXPECT_TRUE(recorder.opened.empty());
}

// Help never fails silently: a missing page, or a desktop with nothing to
// open it with (Qt's offscreen platform has no document opener, as a system
// without xdg-open or a browser), is said in a message that names the file.
TEST(HelpPage, OpensThePageOrSaysWhyNotNamingTheFile) {
    // The page name has a space and non-ASCII text; cases cover a file handler present, none, and
    // a missing page.
    const std::string folder = MakeTempDir("korvel-help");
    const std::string page = folder + "/帮助 index.html";
    WriteFile(page, "<html lang=\"zh\"></html>");
    struct Case {
        const char* name;
        std::string page;
        bool browser;         // a program that opens file: addresses
        const char* because;  // in the message; nullptr: no message
    };
    const std::vector<Case> cases = {
        {"opened", page, true, nullptr},
        {"no browser", page, false, "浏览器"},
        {"missing page", folder + "/missing.html", true, "找不到帮助文件"},
    };
    for (const Case& c : cases) {
        // std::optional so the no-browser case sets no file handler, and an emplaced recorder
        // unregisters at the end of its iteration.
        std::optional<UrlRecorder> recorder;
        if (c.browser) {
            recorder.emplace(QStringList{"file"});
        }
        QString message;
        // A message box is expected only where a reason is given; otherwise no check is queued.
        if (c.because != nullptr) {
            WhenModal<QMessageBox>([&](QMessageBox& box) {
                message = box.text();
                box.accept();
            });
        }
        // OpenHelpPage returns true only in the opened case, where no message is expected.
        EXPECT_EQ(app::OpenHelpPage(nullptr, c.page), c.because == nullptr) << c.name;
        if (c.because == nullptr) {
            // Only the opened case reaches here, and it always has a recorder.
            ASSERT_EQ(recorder->opened.size(), 1u) << c.name;
            EXPECT_EQ(recorder->opened[0], QUrl::fromLocalFile(QString::fromStdString(page)));
            continue;
        }
        // The message names the page requested, whether the existing one or the missing one.
        EXPECT_TRUE(message.contains(QString::fromStdString(c.page))) << c.name;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.because))) << c.name;
        if (recorder) {
            EXPECT_TRUE(recorder->opened.empty()) << c.name;
        }
    }
    // Removes the temporary folder after all cases.
    RemoveTree(folder);
}

}  // namespace

}  // namespace korvel::test

#include "DialogTest.moc"
