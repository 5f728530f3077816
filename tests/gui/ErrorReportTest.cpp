#include <QTest>
#include <QWidget>

#include <filesystem>
#include <stdexcept>

#include "app/core/SettingsFile.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

namespace korvel::test {

namespace {

// A widget whose click handler fails.
class FailingWidget : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override {
        throw std::runtime_error("Unable to open x.jpg");
    }
};

TEST(GeneralErrorReport, AnExceptionLeavingAnEventHandlerIsShownAndTheProgramGoesOn) {
    ReportedErrors().clear();
    FailingWidget widget;
    widget.resize(50, 50);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    QTest::mouseClick(&widget, Qt::LeftButton);
    QTest::mouseClick(&widget, Qt::LeftButton);

    EXPECT_EQ(ReportedErrors(),
              (std::vector<std::string>{"Unable to open x.jpg", "Unable to open x.jpg"}));
}

using WindowErrorTest = WindowFixture;

// The downloads folder cannot be made: the showing reports it and skips the
// save-folder default and the last address; the window stays usable.
TEST_F(WindowErrorTest, AFailedShowingSkipsTheRestOfIt) {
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
TEST_F(WindowErrorTest, ARefusedWriteOfTheAddressKeepsTheWindowOpen) {
    const std::string missing = folder_ + "no-such-folder/";
    OpenWindow(missing);
    ASSERT_EQ(ReportedErrors(),
              (std::vector<std::string>{"Unable to write to " + missing + "Config.ini"}));

    Ui().N3->trigger();  // "退出"

    EXPECT_EQ(ReportedErrors().size(), 2u);
    EXPECT_EQ(ReportedErrors().back(), "Unable to write to " + missing + "Config.ini");
    EXPECT_TRUE(Window().isVisible());
}

TEST_F(WindowErrorTest, StartUpWritesTheDefaultFolderAndClosingSavesTheAddress) {
    OpenWindow();
    const core::SettingsFile settings(folder_);
    EXPECT_EQ(SettingsText().rfind("[config]", 0), 0u) << SettingsText();
    EXPECT_EQ(settings.ReadString("Config", "SaveDirectory", "-"), Downloads());
    EXPECT_TRUE(std::filesystem::is_directory(Downloads()));
    EXPECT_EQ(Ui().Combo_Url->currentText(), "");
    EXPECT_TRUE(ReportedErrors().empty());

    Ui().Combo_Url->setCurrentText("http://example.org/新/");
    Ui().N3->trigger();

    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(settings.ReadString("Config", "url", "-"), "http://example.org/新/");
}

}  // namespace

}  // namespace korvel::test
