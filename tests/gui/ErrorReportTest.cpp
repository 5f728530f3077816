#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <stdexcept>

#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

namespace korvel::test {

namespace {

// An object whose event handler fails on its first event and counts the rest.
class FailingObject : public QObject {
public:
    int handled = 0;

protected:
    void customEvent(QEvent*) override {
        if (++handled == 1) {
            throw std::runtime_error("Unable to open x.jpg");
        }
    }
};

TEST(GeneralErrorReport, AnExceptionLeavingAnEventHandlerIsShownAndTheProgramGoesOn) {
    ReportedErrors().clear();
    FailingObject object;

    // Delivered at once, and through the event loop.
    QEvent direct(QEvent::User);
    QCoreApplication::sendEvent(&object, &direct);
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&object, QEvent::User);

    EXPECT_EQ(ReportedErrors(), std::vector<std::string>{"Unable to open x.jpg"});
    EXPECT_EQ(object.handled, 3);
}

using MainWindowErrors = WindowFixture;

// The downloads folder cannot be made: the showing reports it and skips the
// save-folder default and the last address; the window stays usable.
TEST_F(MainWindowErrors, AFailedShowingSkipsTheRestOfIt) {
    WriteFile(folder_ + "Config.ini", "[Config]\nurl=http://last.example/\n");
    WriteFile(folder_ + "Downloads", "a file in the folder's place");
    OpenWindow();

    ASSERT_EQ(ReportedErrors().size(), 1u);
    EXPECT_EQ(ReportedErrors()[0].rfind("Unable to create folder " + folder_ + "Downloads", 0), 0u)
        << ReportedErrors()[0];
    EXPECT_EQ(Ui().Combo_Url->currentText(), "");
    EXPECT_EQ(SettingsText(), "[Config]\nurl=http://last.example/\n");
    EXPECT_EQ(Window().windowTitle(), "Korvel V1.60");
}

// Config.ini cannot be written: the first showing reports it, and closing
// reports it too and keeps the window open.
TEST_F(MainWindowErrors, ARefusedWriteOfTheAddressKeepsTheWindowOpen) {
    const std::string missing = folder_ + "no-such-folder/";
    OpenWindow(missing);
    ASSERT_EQ(ReportedErrors(),
              (std::vector<std::string>{"Unable to write to " + missing + "Config.ini"}));

    Ui().N3->trigger();  // "退出"

    EXPECT_EQ(ReportedErrors().size(), 2u);
    EXPECT_EQ(ReportedErrors().back(), "Unable to write to " + missing + "Config.ini");
    EXPECT_TRUE(Window().isVisible());
}

}  // namespace

}  // namespace korvel::test
