#include <QScreen>

#include "app/DispatcherBridge.h"
#include "app/KorvelApplication.h"
#include "app/U_Main.h"
#include "app/core/AppFolders.h"
#include "app/formfont.h"
#include "platform/Dispatcher.h"

int main(int argc, char** argv) {
    using namespace korvel;

    // 1. The application object; the dispatcher's main thread is this one,
    //    and Qt's event loop runs its work.
    app::TKorvelApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Korvel"));
    application.setFont(app::FormFont());
    platform::Dispatcher dispatcher;
    app::TDispatcherBridge bridge(dispatcher);

    // 2. The main window; its FormCreate runs now.
    const std::string executableFolder = core::ExecutableFolder();
    app::TFrm_Main window(app::TFrm_Main::TSetup{
        .dispatcher = dispatcher,
        .report = application.ErrorReport(),
        .executableFolder = executableFolder,
        .settingsFolder = core::SettingsFolder(executableFolder),
        .dataFolder = core::DataFolder(executableFolder),
        .resultsFile = core::UserDataFolder() + "results.txt",
        .messageHook = {},
    });

    // 3. Shown maximised (FormShow, then FormActivate), then the message
    //    loop runs until the window closes.
    if (const QScreen* screen = application.primaryScreen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.showMaximized();
    return application.exec();
    // 4. The window goes with everything it owns.
}
