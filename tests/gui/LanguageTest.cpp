/*
 * Checks that the interface language comes from the command line, then Language in Config.ini,
 * with Chinese as the default. It also checks that English reaches the main window's menus,
 * buttons, headers and search status, as well as the options dialog, the about box, the help page
 * opened and every engine reason phrase. The InterfaceLanguage fixture needs UseLanguage before
 * OpenWindowInLanguage, because the window takes its texts from the installed translation and its
 * help page from language_. FileOpenRecorder catches the file URLs the desktop would open, and
 * HasChinese tells whether a text still holds Chinese characters.
 */
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/InstallLayout.h"
#include "app/ReasonTexts.h"
#include "app/StartOptions.h"
#include "app/StatusTexts.h"
#include "app/Translations.h"
#include "app/U_About.h"
#include "app/U_Option.h"
#include "core/rows/ReasonCode.h"
#include "core/search/SearchState.h"
#include "core/settings/SettingsFile.h"
#include "tests/gui/FixtureSite.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

// Records the files that the desktop is asked to open.
class FileOpenRecorder : public QObject {
    Q_OBJECT

public:
    // Sends every file URL given to QDesktopServices::openUrl to Open instead of the desktop; the
    // destructor removes this route so later tests are unaffected.
    FileOpenRecorder() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~FileOpenRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

namespace {

template <typename T>
std::string Text(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    // A missing child yields "no Label1" and the like instead of a crash, so the failing
    // comparison names the widget.
    if (child == nullptr) {
        return std::string("no ") + name;
    }
    // A group box shows its caption through title(); the other widget types use text().
    if constexpr (std::is_same_v<T, QGroupBox>) {
        return child->title().toStdString();
    } else {
        return child->text().toStdString();
    }
}

// The interface's language set up as korvel's start does: the command line,
// then Config.ini in the window's folder; the compiled translation is the
// build's, beside korvel.
class InterfaceLanguage : public WindowFixture {
protected:
    void UseLanguage(const std::vector<std::string>& arguments) {
        const app::TStartOptions options = app::ParseStartOptions(arguments);
        // ChooseLanguage picks from the parsed options and the settings file in folder_; the
        // result is kept in language_ for the help page.
        language_ = app::ChooseLanguage(options.language, core::SettingsFile(folder_));
        // An ASSERT inside a void helper ends only this helper, so the test goes on even if the
        // translation failed to install.
        ASSERT_TRUE(translations_.Install(language_, QStringLiteral(KORVEL_TRANSLATIONS_DIR)))
            << translations_.Failure().toStdString();
    }

    // The window with the help page of the language, as korvel opens it.
    void OpenWindowInLanguage() {
        // Every folder is folder_, so the Config.ini the tests write and the help folder they
        // create are the ones the window uses.
        window_ = std::make_unique<app::TFrm_Main>(app::TFrm_Main::TSetup{
            .dispatcher = dispatcher_,
            .report = report_,
            .executableFolder = folder_,
            .settingsFolder = folder_,
            .dataFolder = folder_,
            .resultsFile = folder_ + "results.txt",
            .messageHook = [this](const std::string& text) { scannerMessages_.push_back(text); },
            .helpPage = app::HelpPage(app::ResourceFolder(folder_), language_),
        });
        window_->resize(1280, 800);
        window_->show();
        window_->activateWindow();
        // Waits until the window is active, so the clicks that follow reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    std::vector<std::string> Menus() {
        std::vector<std::string> menus;
        // One line per top menu: its text and a colon, then each item's text, with "|" for each
        // separator.
        for (QAction* menu : Ui().MainMenu1->actions()) {
            std::string line = menu->text().toStdString() + ":";
            for (QAction* item : menu->menu()->actions()) {
                line += " " + (item->isSeparator() ? std::string("|") : item->text().toStdString());
            }
            menus.push_back(line);
        }
        return menus;
    }

    // UseLanguage overwrites this; zh holds only until that call.
    app::TLanguage language_ = app::TLanguage::zh;
    app::TTranslations translations_;
};

using EnglishInterface = InterfaceLanguage;

TEST_F(EnglishInterface, WithLangEnTheMainWindowSpeaksEnglishAndOpensTheEnglishHelp) {
    UseLanguage({"--lang", "en"});
    OpenWindowInLanguage();
    EXPECT_EQ(Window().windowTitle(), "Korvel V1.60");
    EXPECT_EQ(Menus(),
              (std::vector<std::string>{
                  "&File: Search pictures Start download | Open job... Save job... | Change the "
                  "sa&ve folder... Download settings | Exit",
                  "&Downloads: Down&load selected &Stop downloads | &Retry selected Retry &all "
                  "failed",
                  "&List: &Open picture Open containing fol&der &Copy address D&elete selected | "
                  "Go to the &URL box Show &preview &Thumbnails in the list",
                  "&Help: Help contents | Visit the web site Write to the author | About Korvel",
              }));
    std::vector<std::string> buttons;
    // The toolbar buttons in order; going by the expected captions, TB_Clear is Help and
    // ToolButton2 is Delete.
    for (QToolButton* button :
         {Ui().TB_Find, Ui().TB_ReDown, Ui().ToolButton1, Ui().ToolButton2, Ui().TB_Clear}) {
        buttons.push_back(button->text().toStdString());
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"Search pictures", "Start download", "Stop search",
                                                 "Delete", "Help"}));
    EXPECT_EQ(Text<QLabel>(Window(), "Label1"), "Address:");
    EXPECT_EQ(Text<QLabel>(Window(), "Label2"), "Picture type");
    EXPECT_EQ(Ui().PageControl1->tabText(0), "Picture downloads");
    std::vector<std::string> columns;
    const QAbstractItemModel& model = *Ui().ListView1->model();
    for (int column = 0; column < model.columnCount(); ++column) {
        columns.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString());
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"ID", "Picture address", "Size", "Dimensions",
                                                 "Saved as", "Status"}));
    EXPECT_EQ(Ui().StatusBar1->PanelText(2), "Progress");

    // The search status keeps its count and address around English words
    // while the search runs (the second page is slow), and says the end.
    FixtureSite site;
    site.AddPage("/", "<html><body><img src=\"/a.jpg\"><a href=\"/b.html\">b</a></body></html>");
    site.AddFile("/a.jpg", {.body = PatternBytes(100, 1)});
    // The second page answers after 1500 ms, so the status stays on "now searching" long enough to
    // be read.
    site.AddFile("/b.html", {.body = "<html></html>", .contentType = "text/html", .delay = 1500ms});
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site.Url("/")));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return StatusText().find("searching") != std::string::npos; }));
    const std::string status = StatusText();
    const std::string words = " searched,   now searching: " + site.Url("/b.html");
    // The status must start with "   ( " around the count and end with the English words followed
    // by the slow page's address.
    EXPECT_EQ(status.rfind("   ( ", 0), 0u) << status;
    EXPECT_GT(status.size(), words.size()) << status;
    EXPECT_EQ(status.substr(status.size() - words.size()), words) << status;
    ASSERT_TRUE(WaitFor([this] { return SearchSettled(); }));
    // Once the search settles: two pages (the start page and b.html) and one picture (a.jpg).
    EXPECT_EQ(StatusText().rfind("Search done: 2 pages, 1 picture, ", 0), 0u) << StatusText();

    // The English help page is looked for under help/ in folder_ as index.en.html.
    std::filesystem::create_directories(folder_ + "help");
    WriteFile(folder_ + "help/index.en.html", "<html lang=\"en\"></html>");
    FileOpenRecorder recorder;
    // The Help button opens the English help file through the desktop, and the recorder catches
    // exactly one URL.
    QTest::mouseClick(Ui().TB_Clear, Qt::LeftButton);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0].toLocalFile().toStdString(), folder_ + "help/index.en.html");
    // The application's error hook received nothing during the whole test.
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(EnglishInterface, WithLangEnTheOptionsDialogAndTheAboutBoxSpeakEnglish) {
    UseLanguage({"--lang=en"});
    OpenWindowInLanguage();
    core::SettingsFile settings(folder_);
    // Built on the same settings folder the window uses, with the window as parent.
    app::TFrm_Option options(&Window(), settings, report_);
    const std::vector<std::pair<std::string, std::string>> shown = {
        {options.windowTitle().toStdString(), "Settings"},
        {Text<QGroupBox>(options, "GroupBox1"), " Picture download "},
        {Text<QLabel>(options, "Label3"), "Smallest picture to download"},
        {Text<QLabel>(options, "Label1"), "Picture size >="},
        {Text<QLabel>(options, "Label4"), "Save folder"},
        {Text<QLabel>(options, "Label6"), "Parallel"},
        {Text<QLabel>(options, "Label7"), "files"},
        {Text<QGroupBox>(options, "GroupBox2"), " Picture search "},
        {Text<QLabel>(options, "Label5"), "Search depth"},
        {Text<QGroupBox>(options, "GroupBox3"), " Interface "},
        {Text<QLabel>(options, "Label8"), "Language"},
        {Text<QPushButton>(options, "BtnOK"), "&OK"},
        {Text<QPushButton>(options, "BitBtn1"), "&Close"},
    };
    for (const auto& [actual, expected] : shown) {
        EXPECT_EQ(actual, expected);
    }

    app::TFrm_About about(&Window());
    EXPECT_EQ(about.windowTitle(), "About...");
    EXPECT_EQ(Text<QLabel>(about, "Label4"), "Web site:");
    EXPECT_EQ(Text<QLabel>(about, "Label6"),
              "Korvel is free software, released under the MIT licence. Comments and suggestions "
              "are welcome.");
    // The mail link's subject is translated too.
    EXPECT_EQ(app::TFrm_About::MailTarget().query(QUrl::FullyDecoded), "subject=Feedback");
}

// Holds a character of Chinese script or full-width punctuation.
bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        const auto code = c.unicode();
        // The three ranges are CJK punctuation, the unified ideographs and the full-width forms; a
        // text with none of them counts as having no Chinese.
        if ((code >= 0x3000 && code <= 0x303F) || (code >= 0x4E00 && code <= 0x9FFF) ||
            (code >= 0xFF00 && code <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// Every reason the engine can give (a download's, a page's, a job's, the
// type box's, the start address's) has its English: none stays Chinese.
TEST_F(EnglishInterface, EveryReasonTheEngineCanGiveIsInEnglish) {
    UseLanguage({"--lang=en"});
    // Each code is tried with status 404, so a code that lacks English fails here and its name is
    // printed.
    for (const core::ReasonCode code : core::kAllReasonCodes) {
        const QString phrase = app::ReasonPhrase({code, 404});
        EXPECT_FALSE(phrase.isEmpty()) << core::ReasonCodeName(code);
        EXPECT_FALSE(HasChinese(phrase))
            << core::ReasonCodeName(code) << ": " << phrase.toStdString();
    }
    // ReasonText puts the English phrase for the sentence's reason first, then the given
    // separator, then the engine's sentence unchanged.
    EXPECT_EQ(app::ReasonText("GET http://h/a.jpg: the server answered with status 404",
                              QStringLiteral(": "))
                  .toStdString(),
              "the server answered with error status 404: GET http://h/a.jpg: the server "
              "answered with status 404");
    // Counts in their plural forms; the type box offers "all pictures".
    core::SearchFigures figures;
    figures.pagesFetched = 1;
    figures.picturesFound = 2;
    // One page in the singular and two pictures in the plural; the other figures keep their
    // defaults, and the time reads 0.0 s.
    EXPECT_EQ(app::SearchStateText(core::SearchPhase::done, figures).toStdString(),
              "Search done: 1 page, 2 pictures, 0.0 s");
    OpenWindowInLanguage();
    // "all pictures" must be the last entry of the type box.
    EXPECT_EQ(Ui().Combo_Filter->findText(QStringLiteral("all pictures")),
              Ui().Combo_Filter->count() - 1);
}

// The Chinese window loads Qt's own Chinese for its standard buttons and
// dialogs (the qt6-translations-l10n package that setup-deps.sh installs).
TEST_F(InterfaceLanguage, ChineseGivesQtsStandardButtonsInChinese) {
    UseLanguage({"--lang=zh"});
    // The box is created after the zh translation is installed, so its standard buttons take Qt's
    // own Chinese.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No);
    const QString yes = box.button(QMessageBox::Yes)->text();
    EXPECT_TRUE(HasChinese(yes)) << yes.toStdString();
    EXPECT_TRUE(HasChinese(box.button(QMessageBox::No)->text()));
}

// --lang wins over the Language setting, which wins over the default,
// Chinese; the system's locale plays no part.
TEST_F(InterfaceLanguage, ComesFromTheCommandLineThenTheSettingAndNeverTheLocale) {
    const QLocale systemLocale;
    // With an English default locale, a choice made from the locale would show up as English where
    // Chinese is expected; the locale is restored at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::vector<std::string> arguments;
        std::string stored;  // Language= in Config.ini; "" for none
        std::string searchCaption;
    };
    // An unknown stored "fr" falls back to Chinese, "EN" in capitals is accepted on the command
    // line, and --lang zh beats a stored en.
    const std::vector<Case> cases = {
        {{}, "", "搜索图片"},
        {{}, "en", "Search pictures"},
        {{}, "fr", "搜索图片"},
        {{"--lang", "EN"}, "", "Search pictures"},
        {{"--lang", "zh"}, "en", "搜索图片"},
    };
    for (const Case& c : cases) {
        // An empty Config.ini stands for no Language setting; each case rewrites the file before
        // choosing.
        WriteFile(folder_ + "Config.ini",
                  c.stored.empty() ? "" : "[Config]\nLanguage=" + c.stored + "\n");
        UseLanguage(c.arguments);
        OpenWindowInLanguage();
        EXPECT_EQ(Ui().TB_Find->text().toStdString(), c.searchCaption) << c.stored;
        // Each window is closed and destroyed, so the next case opens a new one with the new
        // translation.
        window_->close();
        window_.reset();
    }
    QLocale::setDefault(systemLocale);
}

// The options dialog offers the language and writes it only when changed.
TEST_F(InterfaceLanguage, TheOptionsDialogWritesTheLanguageOnlyWhenChanged) {
    UseLanguage({});
    OpenWindowInLanguage();
    core::SettingsFile settings(folder_);
    // Opens the dialog, returns the index the language box showed, selects index unless it is
    // negative, then presses OK.
    const auto choose = [&](int index) {
        app::TFrm_Option dialog(&Window(), settings, report_);
        auto* box = dialog.findChild<QComboBox*>("Combo_Language");
        EXPECT_NE(box, nullptr);
        const int shown = box->currentIndex();
        if (index >= 0) {
            box->setCurrentIndex(index);
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
        return shown;
    };
    // "-" comes back only when no Language key exists, which tells an unwritten setting from a
    // written one.
    const auto stored = [&] { return settings.ReadString("Config", "Language", "-"); };
    // Pressing OK without a change writes nothing.
    EXPECT_EQ(choose(-1), 0);  // 中文 shown, nothing changed
    EXPECT_EQ(stored(), "-");
    EXPECT_EQ(choose(1), 0);  // English chosen
    EXPECT_EQ(stored(), "en");
    // After en was stored the dialog opens on index 1; choosing 0 writes zh explicitly.
    EXPECT_EQ(choose(0), 1);  // shown as English next time; 中文 chosen
    EXPECT_EQ(stored(), "zh");
    EXPECT_TRUE(ReportedErrors().empty());
}

}  // namespace

}  // namespace korvel::test

#include "LanguageTest.moc"
