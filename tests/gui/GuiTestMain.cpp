#include <gtest/gtest.h>

#include <QtGlobal>

#include "app/KorvelApplication.h"
#include "tests/gui/WindowFixture.h"

// The window tests need an application object; without a display they run
// on Qt's offscreen platform.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    korvel::app::TKorvelApplication application(argc, argv, [](QWidget*, const QString& message) {
        korvel::test::ReportedErrors().push_back(message.toStdString());
    });
    return RUN_ALL_TESTS();
}
