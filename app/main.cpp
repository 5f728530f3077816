#include <QCoreApplication>
#include <QScreen>

#include <cstdio>
#include <string>
#include <vector>

#include "app/DispatcherBridge.h"
#include "app/InstallLayout.h"
#include "app/KorvelApplication.h"
#include "app/StartOptions.h"
#include "app/Translations.h"
#include "app/U_Main.h"
#include "app/formfont.h"
#include "core/engine/MainThread.h"
#include "core/settings/AppFolders.h"
#include "core/settings/SettingsFile.h"
#include "core/settings/SettingsWriteError.h"

namespace {

using namespace korvel;

std::vector<std::string> Arguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// A usage error: what was wrong, and where to read more. Exit status 2.
int UsageError(const app::TStartOptions& options) {
    Print(stderr, app::ErrorText(options) + '\n' + app::UsageHint() + '\n');
    return 2;
}

// Help, a usage error, or no display to open a window on: a text on the
// terminal in the interface's language, without a window.
int RunInTerminal(int argc, char** argv, const app::TStartOptions& options, app::TLanguage language,
                  const std::string& resources) {
    QCoreApplication terminal(argc, argv);
    app::TTranslations translations;
    translations.Install(language, QString::fromStdString(app::TranslationsFolder(resources)));
    if (options.error != app::TStartOptions::TError::none) {
        return UsageError(options);
    }
    if (options.help) {
        Print(stdout, app::HelpText(QString::fromStdString(app::HelpPage(resources, language))));
        return 0;
    }
    Print(stderr, app::NoDisplayText());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    app::TStartOptions options = app::ParseStartOptions(Arguments(argc, argv));
    if (options.version && options.error == app::TStartOptions::TError::none) {
        std::fputs(app::VersionText().c_str(), stdout);
        return 0;
    }
    // An installed copy keeps the user's files in the per-user folders even
    // when it was installed into a folder that the user can write to; an
    // empty folder stands for one that cannot be written.
    const std::string executableFolder = core::ExecutableFolder();
    const std::string ownFolder = app::OwnFolder(executableFolder);
    const std::string settingsFolder = core::SettingsFolder(ownFolder);
    const std::string resources = app::ResourceFolder(executableFolder);
    const app::TLanguage language =
        app::ChooseLanguage(options.language, core::SettingsFile(settingsFolder));
    if (options.help || options.error != app::TStartOptions::TError::none || !app::HasDisplay()) {
        return RunInTerminal(argc, argv, options, language, resources);
    }

    // 1. The application object (it takes Qt's own options off the command
    //    line); the dispatcher's main thread is this one, and Qt's event
    //    loop runs its work.
    app::TKorvelApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Korvel"));
    application.setApplicationVersion(QStringLiteral(KORVEL_VERSION));
    application.setDesktopFileName(QStringLiteral("korvel"));
    application.setFont(app::FormFont());
    app::TTranslations translations;
    if (!translations.Install(language,
                              QString::fromStdString(app::TranslationsFolder(resources)))) {
        Print(stderr, QStringLiteral("korvel: %1; the interface stays Chinese\n")
                          .arg(translations.Failure()));
    }
    const app::TStartOptions rest = app::ParseStartOptions(Arguments(argc, argv));
    if (!rest.rest.empty()) {
        options.error = app::TStartOptions::TError::unknownArgument;
        options.errorArgument = rest.rest.front();
        return UsageError(options);
    }
    core::Dispatcher dispatcher;
    app::TDispatcherBridge bridge(dispatcher);

    // A first start saves pictures where people look for them (a portable
    // copy: beside itself); the window's first showing keeps what is set. A
    // refused write is left to that showing, which makes the same write and
    // reports it.
    try {
        core::SettingsFile settings(settingsFolder);
        core::SetDefaultSaveDirectory(settings, core::DefaultSaveFolder(ownFolder));
    } catch (const core::SettingsWriteError&) {
    }

    // 2. The main window; its FormCreate runs now.
    app::TFrm_Main window(app::TFrm_Main::TSetup{
        .dispatcher = dispatcher,
        .report = application.ErrorReport(),
        .executableFolder = executableFolder,
        .settingsFolder = settingsFolder,
        .dataFolder = core::DataFolder(ownFolder),
        .resultsFile = core::UserDataFolder() + "results.txt",
        .messageHook = {},
        .helpPage = app::HelpPage(resources, language),
    });

    // 3. Shown maximised (FormShow, then FormActivate), then the message
    //    loop runs until the window closes.
    if (const QScreen* screen = application.primaryScreen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    // As the last run left it, or maximised the first time.
    if (window.GeometryRestored()) {
        window.show();
    } else {
        window.showMaximized();
    }
    return application.exec();
    // 4. The window goes with everything it owns.
}
