// Takes the README's pictures of the main window, searching a small fixture
// site on 127.0.0.1 and downloading its pictures, in Chinese and in English:
//   korvel_screenshot OUTPUT_FOLDER [WIDTH HEIGHT]
// writes window-zh-searching.png, window-zh-done.png, window-en-searching.png,
// window-en-done.png, and the options dialog's options-zh.png and
// options-en.png into OUTPUT_FOLDER.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <string>

#include "app/DispatcherBridge.h"
#include "app/KorvelApplication.h"
#include "app/PictureListModel.h"
#include "app/QtIntervalTimer.h"
#include "app/Translations.h"
#include "app/U_Main.h"
#include "app/U_Option.h"
#include "app/formfont.h"
#include "core/downloads/DownloadRunner.h"
#include "core/rows/PictureRows.h"
#include "core/search/SearchFlow.h"
#include "core/settings/SettingsFile.h"
#include "scanner/HttpScan.h"
#include "scanner/ScanImpl.h"
#include "tests/gui/FixtureSite.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

namespace {

using korvel::test::FixtureSite;
using korvel::test::PatternBytes;

// Checks `done` before the clock, so a condition that already holds returns true at once;
// otherwise each round handles events for up to 20 ms and sleeps 5 ms, until `limitMs` has passed.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The index links three albums and shows two pictures; each of the two quick albums holds six
// photos, the third one at 3100 bytes and the fifth marked gone, plus one image that is never
// added.
void FillSite(FixtureSite& site) {
    std::string index = "<html><head><title>风景相册</title></head><body>\n";
    for (const char* album :
         {"/album/mountains.html", "/album/rivers.html", "/album/forests.html"}) {
        index += std::string("<a href=\"") + album + "\">album</a>\n";
    }
    index += "<img src=\"/images/banner.jpg\"><img src=\"/images/logo.gif\">\n</body></html>";
    site.AddPage("/", index);
    site.AddFile("/images/banner.jpg", {.body = PatternBytes(48213, 1)});
    site.AddFile("/images/logo.gif", {.body = PatternBytes(1200, 2), .contentType = "image/gif"});
    unsigned seed = 10;
    for (const std::string album : {"mountains", "rivers"}) {
        std::string page = "<html><body>\n";
        for (int i = 1; i <= 6; ++i) {
            const std::string name = "/photos/" + album + "-" + std::to_string(i) + ".jpg";
            // Photo sizes grow by 7919 bytes per index, e.g. i = 1 gives 52000 + 7919 = 59919
            // bytes; each file gets its own pattern seed.
            page += "<a href=\"" + name + "\"><img src=\"/thumbs/" + album + "-" +
                    std::to_string(i) + ".gif\"></a>\n";
            // Two small pictures stay below the minimum size.
            const std::size_t size = i == 3 ? 3100 : 52000 + 7919 * static_cast<std::size_t>(i);
            // One picture is listed with its size but cannot be fetched.
            site.AddFile(name, {.body = PatternBytes(size, ++seed), .gone = i == 5});
        }
        // No file is added for this address, so its row can never be fetched.
        page += "<img src=\"/photos/" + album + "-missing.jpg\">\n</body></html>";
        site.AddPage("/album/" + album + ".html", page);
    }
    // A slow album keeps the search running for the first picture.
    std::string slow = "<html><body>\n";
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "/photos/forests-" + std::to_string(i) + ".jpg";
        slow += "<img src=\"" + name + "\">\n";
        // The forest photos range from 62000 to 65000 bytes.
        site.AddFile(name,
                     {.body = PatternBytes(61000 + 1000 * static_cast<std::size_t>(i), ++seed)});
    }
    // Added as a file with a 4000 ms delay, the forests page answers late, which keeps the search
    // running while the first shot is taken.
    site.AddFile("/album/forests.html", {.body = slow + "</body></html>",
                                         .contentType = "text/html",
                                         .delay = std::chrono::milliseconds(4000)});
}

bool Save(QWidget& window, const QString& path) {
    // The condition never holds, so this only handles events for about 300 ms.
    WaitFor([] { return false; }, 300);  // let the last repaints happen
    // The path is printed only on success; any failure makes the caller stop taking pictures.
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "korvel_screenshot: cannot write %s\n",
                     path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    return true;
}

// One language: the window during the search, then after the downloads.
bool TakePictures(const korvel::app::TErrorReport& report, korvel::platform::Dispatcher& dispatcher,
                  korvel::app::TLanguage language, const QString& outputFolder, int width,
                  int height) {
    using namespace korvel;
    app::TTranslations translations;
    // A language whose translations cannot be installed ends the run before any window is created.
    if (!translations.Install(language, QStringLiteral(KORVEL_TRANSLATIONS_DIR))) {
        std::fprintf(stderr, "korvel_screenshot: %s\n",
                     translations.Failure().toLocal8Bit().constData());
        return false;
    }
    const QString prefix =
        outputFolder + "/window-" + QString::fromLatin1(app::LanguageCode(language)) + "-";
    // One temporary folder stands for the executable, settings and data folders, and is removed
    // after the inner scope has destroyed the site and the window.
    const std::string folder = test::MakeTempDir("korvel-screenshot") + "/";
    bool saved = false;
    {
        FixtureSite site;
        FillSite(site);
        // Written before the window is created so that the window starts with this value.
        core::SettingsFile(folder).WriteString("Config", "ImgSize", "5");
        app::TFrm_Main window(app::TFrm_Main::TSetup{
            .dispatcher = dispatcher,
            .report = report,
            .executableFolder = folder,
            .settingsFolder = folder,
            .dataFolder = folder,
            .resultsFile = folder + "results.txt",
            .messageHook = {},
        });
        window.resize(width, height);
        window.show();
        window.activateWindow();
        // A window that is never exposed is only reported; the run goes on.
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "korvel_screenshot: the window was not shown\n");
        }
        Ui::Frm_Main& ui = window.Ui();
        ui.Combo_Url->setCurrentText(QString::fromStdString(site.Url("/")));
        QTest::mouseClick(ui.TB_Find, Qt::LeftButton);
        const auto running = [&] { return window.HttpScan1().Impl().Running; };
        // Both quick albums listed, the slow one still coming.
        const bool searching = WaitFor(
            [&] {
                window.ListModel().Flush();
                // The list shows rows in batches, so each poll flushes before counting; the wait
                // ends at 14 rows with no size answer pending.
                return window.ListModel().rowCount() >= 14 && window.Flow().SizesPending() == 0;
            },
            30000);
        // The shot needs the scanner still running, which the slow forests page makes likely; if
        // the search already ended, no searching picture is saved.
        const bool shotSearching = searching && running() && Save(window, prefix + "searching.png");
        const bool searched =
            WaitFor([&] { return !running() && window.Flow().SizesPending() == 0; }, 30000);
        // Downloads are started even when the search did not end in time; the failure is only
        // reported at the end.
        QTest::mouseClick(ui.TB_ReDown, Qt::LeftButton);
        // The enabled `Timer1` is taken as the sign that the downloads have ended.
        const bool downloaded = WaitFor([&] { return window.Timer1().Enabled(); }, 30000);
        window.ListModel().Flush();
        ui.ListView1->selectRow(2);
        // The `&&` chain skips the screenshot when any earlier step failed.
        saved = shotSearching && searched && downloaded && Save(window, prefix + "done.png");
        // The options dialog over the window, as "文件 → 图片下载设置" opens it.
        {
            core::SettingsFile settings(folder);
            // The dialog reads its own `SettingsFile` over the same temporary folder.
            app::TFrm_Option options(&window, settings, report);
            options.ShowDepthInForce(3);
            options.show();
            // Once `saved` is false, the dialog is neither waited for nor saved.
            saved = saved && QTest::qWaitForWindowExposed(&options) &&
                    Save(options, outputFolder + "/options-" +
                                      QString::fromLatin1(app::LanguageCode(language)) + ".png");
            options.close();
        }
        // Tells which of the three waits failed for this language.
        if (!saved) {
            std::fprintf(stderr,
                         "korvel_screenshot: %s: rows while searching %s, search %s, download %s\n",
                         app::LanguageCode(language), shotSearching ? "shown" : "not shown",
                         searched ? "ended" : "did not end", downloaded ? "ended" : "did not end");
        }
        window.close();
    }
    test::RemoveTree(folder);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvel;
    // Exit codes: 2 for usage, 1 when a language fails, 0 when every picture was written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvel_screenshot OUTPUT_FOLDER [WIDTH HEIGHT]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    // Width and height are used only when both are given; a lone width is ignored, and `atoi`
    // turns non-numbers into 0.
    const int width = argc > 3 ? std::atoi(argv[2]) : 1280;
    const int height = argc > 3 ? std::atoi(argv[3]) : 800;

    app::TKorvelApplication application(argc, argv, [](QWidget*, const QString& message) {
        std::fprintf(stderr, "korvel_screenshot: %s\n", message.toLocal8Bit().constData());
    });
    application.setFont(app::FormFont());
    // One dispatcher and its bridge serve both languages in turn.
    platform::Dispatcher dispatcher;
    app::TDispatcherBridge bridge(dispatcher);
    // Chinese comes first; a failure there stops the run before English.
    for (const app::TLanguage language : {app::TLanguage::zh, app::TLanguage::en}) {
        if (!TakePictures(application.ErrorReport(), dispatcher, language, output, width, height)) {
            return 1;
        }
    }
    return 0;
}
