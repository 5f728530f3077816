/*
 * Drives the main window the way a user would, with keys, clicks, dropped data, clipboard text and
 * settings, against a local site, and checks what the window, the settings file and the site's
 * request log show afterwards. SetUp fills the site and writes Config.ini, but every test opens
 * the window itself with OpenWindow, so a test can first add pages, change settings or set the
 * dialog hooks chooseJobFile_, chooseSaveFolder_ and ask_. The helpers read the list model column
 * by column, select rows through the selection model, and reduce the server's request log to
 * picture GETs. Tests poll conditions with WaitFor instead of sleeping.
 */
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <map>
#include <set>

#include "app/ListPanel.h"
#include "app/PictureListModel.h"
#include "app/QtIntervalTimer.h"
#include "core/downloads/DownloadRunner.h"
#include "core/settings/SettingsFile.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

// One page of four pictures (gone.jpg answers HEAD, its GET is a 404) and a
// second page of two more, for a later search.
class MainWindowHabits : public WindowFixture {
protected:
    // The window is not opened here, so a test can still change the site, the settings or the
    // hooks before OpenWindow reads them.
    void SetUp() override {
        WindowFixture::SetUp();
        site_.AddPage("/",
                      "<html><body><img src=\"/img/a.jpg\"> <img src=\"/img/gone.jpg\">\n"
                      "<img src=\"/img/c.jpg\"> <img src=\"/img/d.jpg\"></body></html>");
        // This second page is used only by searches made after the first one, so its two rows
        // replace the four rows of "/".
        site_.AddPage(
            "/more/",
            "<html><body><img src=\"/img/e.jpg\"> <img src=\"/img/f.jpg\"></body></html>");
        site_.AddFile("/img/a.jpg", {.body = PatternBytes(5000, 1)});
        // gone.jpg keeps a 700-byte body for HEAD, so its row still lists "700 B", but its GET
        // fails; it is the failed row that the download tests expect.
        site_.AddFile("/img/gone.jpg", {.body = PatternBytes(700, 2), .gone = true});
        site_.AddFile("/img/c.jpg", {.body = PatternBytes(800, 3)});
        site_.AddFile("/img/d.jpg", {.body = PatternBytes(3000, 4)});
        site_.AddFile("/img/e.jpg", {.body = PatternBytes(1200, 5)});
        site_.AddFile("/img/f.jpg", {.body = PatternBytes(1300, 6)});
        // ImgSize=0 sets the minimum size to zero, so every row of "/" with a size can download,
        // which is why later tests expect all but gone.jpg to finish.
        WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\n");
    }

    // Reads the model each time it is called, so rows added by a running search show up on the
    // next call; the role picks the shown text or, for example, the tooltip.
    std::vector<std::string> Column(int column, int role = Qt::DisplayRole) const {
        std::vector<std::string> texts;
        const QAbstractItemModel& model = *Ui().ListView1->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            texts.push_back(model.index(row, column).data(role).toString().toStdString());
        }
        return texts;
    }
    std::vector<std::string> Statuses() const { return Column(app::TPictureListModel::colStatus); }
    // Clears the selection first, then selects whole rows, then moves the current index to the
    // first chosen row without touching the selection; an empty vector yields index(-1, 0), which
    // is invalid, so no row is current.
    void Select(const std::vector<int>& rows) {
        Ui().ListView1->clearSelection();
        for (int row : rows) {
            Ui().ListView1->selectionModel()->select(
                Ui().ListView1->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        Ui().ListView1->selectionModel()->setCurrentIndex(
            Ui().ListView1->model()->index(rows.empty() ? -1 : rows[0], 0),
            QItemSelectionModel::NoUpdate);
    }
    // GET requests of the site's pictures, in the order they came.
    std::vector<std::string> Gets() {
        // Only requests that fetch a picture count: HEAD requests made while the list is built,
        // and page fetches, are left out, so the result lists real downloads in arrival order.
        std::vector<std::string> gets;
        for (const auto& request : site_.Server().Requests()) {
            // rfind with position 0 is a prefix test on the request target.
            if (request.method == "GET" && request.target.rfind("/img/", 0) == 0) {
                gets.push_back(request.target);
            }
        }
        return gets;
    }
    // True only when the runner has no pass running; it says nothing about the timer, which the
    // tests check on their own.
    bool PassIdle() const { return !window_->Runner().PassRunning(); }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    app::TFrm_Main& Window() const { return *window_; }
    Ui::Frm_Main& Ui() const { return window_->Ui(); }

    FixtureSite site_;
};

// Tab walks the window in reading order, reaches the filter, and leaves the
// list at once (the list is one Tab stop, its cells are the arrows' way).
TEST_F(MainWindowHabits, TabReachesTheFilterAndLeavesTheListInOneStep) {
    // The search fills the list so it can take focus; an empty list might be skipped in the Tab
    // order.
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    // Combo_Url is editable, so focus may rest on its line edit instead of the combo box; the wait
    // accepts either one.
    Ui().Combo_Url->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor(
        [&] { return Focused() == Ui().Combo_Url->lineEdit() || Focused() == Ui().Combo_Url; }));
    std::vector<QWidget*> reached;
    // Five Tabs from the address box should go to the find button, the type box, the filter, the
    // list, and then somewhere past the list.
    for (int step = 0; step < 5; ++step) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        reached.push_back(Focused());
    }
    QWidget* filter = &Window().ListPanel().FilterBox();
    const auto isType = [&](QWidget* widget) {
        return widget == Ui().Combo_Filter || widget == Ui().Combo_Filter->lineEdit();
    };
    EXPECT_EQ(reached[0], Ui().SP_Find);
    EXPECT_TRUE(isType(reached[1]));
    EXPECT_EQ(reached[2], filter);
    EXPECT_EQ(reached[3], Ui().ListView1);
    EXPECT_NE(reached[4], Ui().ListView1) << "Tab stayed in the list";
    // Back again with Shift+Tab: from the list to the filter.
    Ui().ListView1->setFocus(Qt::TabFocusReason);
    // Shift+Tab is Key_Backtab for Qt; sent to the list, it must go straight back to the filter.
    QTest::keyClick(Ui().ListView1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), filter);
}

// Alt+L opens the 列表(L) menu and no longer goes to the filter; the filter
// has a key of its own.
TEST_F(MainWindowHabits, AltLOpensTheListMenuAndTheFilterHasItsOwnKey) {
    OpenWindow();
    Ui().Combo_Url->setFocus();
    QTest::keyClick(&Window(), Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(Focused(), &Window().ListPanel().FilterBox());

    Ui().Combo_Url->setFocus();
    // The menu is looked up by object name, so renaming it breaks this test before the key is
    // pressed.
    auto* listMenu = Window().findChild<QMenu*>(QStringLiteral("N_ListMenu"));
    ASSERT_NE(listMenu, nullptr);
    QTest::keyClick(&Window(), Qt::Key_L, Qt::AltModifier);
    // The menu may open only after the event loop runs, so the test waits for it to appear.
    EXPECT_TRUE(WaitFor([&] { return listMenu->isVisible(); }, 2s));
    EXPECT_NE(Focused(), &Window().ListPanel().FilterBox());
    // Closing the popup keeps it from catching key presses in later tests.
    listMenu->close();
}

// Return in the type box's line edit searches the address in Combo_Url; the four rows are the four
// pictures of "/".
TEST_F(MainWindowHabits, EnterInTheTypeBoxSearches) {
    OpenWindow();
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/")));
    Ui().Combo_Filter->lineEdit()->setFocus();
    QTest::keyClick(Ui().Combo_Filter->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([this] { return SearchSettled() && Rows().size() == 4; }));
}

// Ctrl+O opens a job, Ctrl+S saves the search as one, Ctrl+Q quits.
TEST_F(MainWindowHabits, TheFileMenuKeysOpenSaveAndQuit) {
    // Records which dialog each key asks for and answers with an empty name, so no job is opened
    // or saved.
    std::vector<std::string> chosen;
    chooseJobFile_ = [&chosen](bool forSaving) {
        chosen.push_back(forSaving ? "save" : "open");
        return QString();
    };
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    const struct {
        QKeyCombination key;
        std::vector<std::string> chosen;
    } cases[] = {
        {Qt::CTRL | Qt::Key_O, {"open"}},
        {Qt::CTRL | Qt::Key_S, {"save"}},
    };
    for (const auto& c : cases) {
        chosen.clear();
        // QTest takes the key and the modifiers separately, so the QKeyCombination is split.
        QTest::keyClick(&Window(), c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(chosen, c.chosen) << QKeySequence(c.key).toString().toStdString();
    }
    // Ctrl+Q is tested last and outside the table because it closes the window the other keys
    // need.
    QTest::keyClick(&Window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([this] { return !Window().isVisible(); }, 2s));
}

// The commands that can do nothing are disabled, and follow the state as
// it changes: each step of one session with the commands it enables.
TEST_F(MainWindowHabits, CommandsAreEnabledByWhatTheyCanDo) {
    // The link's page answers only after 20 s, so the search of "/slow/" is still running when the
    // next step checks it.
    site_.AddPage("/slow/",
                  "<html><body><img src=\"/img/a.jpg\"><a href=\"/slow/2.html\">2</a>"
                  "</body></html>");
    site_.AddFile("/slow/2.html",
                  {.body = "<html></html>", .contentType = "text/html", .delay = 20s});
    site_.AddPage("/big/", "<html><body><img src=\"/img/big.jpg\"></body></html>");
    // 300000 bytes in 8000-byte chunks every 30 ms takes 38 chunks, over a second, which leaves
    // time to see the download running.
    site_.AddFile("/img/big.jpg",
                  {.body = PatternBytes(300000, 8), .chunkSize = 8000, .chunkDelay = 30ms});
    OpenWindow();
    // A command counts as enabled only when all of its controls agree: start needs both TB_ReDown
    // and N2, and delete needs both ToolButton2 and DeleteRows.
    const auto enabled = [this] {
        const std::map<std::string, bool> states = {
            {"start", Ui().TB_ReDown->isEnabled() && Ui().N2->isEnabled()},
            {"stop search", Ui().ToolButton1->isEnabled()},
            {"delete", Ui().ToolButton2->isEnabled() && Window().Actions().DeleteRows->isEnabled()},
            {"stop downloads", Window().Actions().StopDownloads->isEnabled()},
            {"retry selected", Window().Actions().RetrySelected->isEnabled()},
            {"retry all", Window().Actions().RetryAll->isEnabled()},
            {"download selected", Window().Actions().DownloadSelected->isEnabled()},
            {"open", Window().Actions().OpenFile->isEnabled()},
            {"copy", Window().Actions().CopyAddress->isEnabled()},
            {"save job", Ui().N_SaveJob->isEnabled()},
        };
        // Returning the names of the enabled commands as a set makes the comparison ignore order
        // and lets a failure show which names are extra or missing.
        std::set<std::string> on;
        for (const auto& [name, state] : states) {
            if (state) {
                on.insert(name);
            }
        }
        return on;
    };
    using Names = std::set<std::string>;
    // The steps run in order and each one starts from the state left by the step before, so
    // reordering them changes what each should enable.
    const struct {
        const char* step;
        std::function<void()> act;
        Names on;
    } steps[] = {
        {"an empty list", [] {}, {}},
        {"a search that runs",
         [&] {
             Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/slow/")));
             QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
             // The row has its size, the second page is still on its way.
             ASSERT_TRUE(WaitFor(
                 [this] { return Rows().size() == 1 && Rows()[0].size == "5000" && Searching(); }));
         },
         {"stop search", "start", "save job"}},
        {"the search's end",
         [&] {
             Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/")));
             // Queues a Yes for the question this second search may ask while the slow search is
             // still running, so the click goes ahead without a dialog blocking the test.
             AnswerNextQuestion(QMessageBox::Yes);
             QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
             ASSERT_TRUE(WaitFor([this] { return SearchSettled() && Rows().size() == 4; }));
         },
         {"start", "save job"}},
        {"a pending row selected",
         [&] { Select({0}); },
         {"start", "save job", "delete", "copy", "download selected"}},
        {"every download ended, the failed row selected",
         [&] {
             // gone.jpg is the only row that fails, because its GET fails; the wait also needs the
             // pass to be over, so no row is still changing.
             QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
             ASSERT_TRUE(WaitFor([this] {
                 return PassIdle() && Statuses() == std::vector<std::string>{"已下载", "失败",
                                                                             "已下载", "已下载"};
             }));
             Window().Actions().StopDownloads->trigger();  // no later rows by themselves
             // Selecting the failed row is what makes retry selected available.
             Select({1});
         },
         {"save job", "delete", "copy", "retry selected", "retry all"}},
        {"a downloaded row selected",
         [&] { Select({0}); },
         {"save job", "delete", "copy", "retry all", "open"}},
        {"a download in progress",
         [&] {
             // Searching "/big/" replaces the list with a single row, so row 0 is the large file.
             SearchAndWait(site_.Url("/big/"));
             QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
             // While downloading, the status carries a percent and a speed after its prefix, so
             // only the prefix is compared.
             ASSERT_TRUE(WaitFor([this] { return Statuses().at(0).rfind("下载中", 0) == 0; }));
             // The action's state is read apart from the status, so it gets its own wait instead
             // of being assumed from the status.
             ASSERT_TRUE(
                 WaitFor([this] { return Window().Actions().StopDownloads->isEnabled(); }, 2s));
         },
         {"save job", "stop downloads"}},
    };
    for (const auto& step : steps) {
        // Labels any failed expectation with the step's name, since the steps share one test.
        SCOPED_TRACE(step.step);
        step.act();
        EXPECT_EQ(enabled(), step.on);
    }
}

// Sizes in human units with the exact bytes in the tooltip, on the right;
// the save path is the picture's file.
TEST_F(MainWindowHabits, SizesAreInHumanUnitsWithTheExactBytesInTheTooltip) {
    // d.jpg is registered again with a larger body; the tooltip's 3345728 (3 × 1048576 + 200000)
    // shows that this body is the one the window sees.
    site_.AddFile("/img/d.jpg", {.body = PatternBytes(3 * 1024 * 1024 + 200000, 4)});
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    // Units step by 1024: 5000 / 1024 = 4.88, shown as "4.9 KB"; 3345728 / 1048576 = 3.19, shown
    // as "3.2 MB"; 700 and 800 stay in bytes because they are below 1024.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"4.9 KB", "700 B", "800 B", "3.2 MB"}));
    EXPECT_EQ(Column(2, Qt::ToolTipRole),
              (std::vector<std::string>{"5000 字节", "700 字节", "800 字节", "3345728 字节"}));
    const QModelIndex size = Ui().ListView1->model()->index(0, 2);
    // The mask keeps only the horizontal flags, since the cell may also carry a vertical
    // alignment.
    EXPECT_EQ(size.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(Column(app::TPictureListModel::colSavePath)[0], Downloads() + "/a.jpg");
}

// The window shows the save folder; choosing another writes SaveDirectory
// and the next search's pictures go there.
TEST_F(MainWindowHabits, TheSaveFolderIsShownAndCanBeChanged) {
    const std::string other = folder_ + "elsewhere";
    std::filesystem::create_directories(other);
    QString offered;
    std::string answer = other;
    // Records the folder the dialog was offered and returns answer, read at call time, so clearing
    // answer later stands for cancelling the choice.
    chooseSaveFolder_ = [&](const QString& current) {
        offered = current;
        return QString::fromStdString(answer);
    };
    OpenWindow();
    EXPECT_EQ(Window().ListPanel().SaveFolderLine().text().toStdString(), Downloads());
    // The button shows the ChooseSaveFolder action, so the button and the action share one enabled
    // state and one handler.
    EXPECT_EQ(Window().ListPanel().SaveFolderButton().defaultAction(),
              Window().Actions().ChooseSaveFolder);
    Window().Actions().ChooseSaveFolder->trigger();
    EXPECT_EQ(offered.toStdString(), Downloads());
    EXPECT_EQ(Window().ListPanel().SaveFolderLine().text().toStdString(), other);
    // The new folder is written to the settings file at once, before any search uses it.
    EXPECT_THAT(SettingsText(), ::testing::HasSubstr("SaveDirectory=" + other));

    SearchAndWait(site_.Url("/more/"));
    // Rows of a search made after the change take the new folder in their save paths.
    EXPECT_EQ(Column(app::TPictureListModel::colSavePath),
              (std::vector<std::string>{other + "/e.jpg", other + "/f.jpg"}));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    // Waiting for the last row's file and an idle pass makes sure e.jpg was fully written before
    // it is read.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(other + "/f.jpg") && PassIdle(); }));
    EXPECT_EQ(ReadFile(other + "/e.jpg"), PatternBytes(1200, 5));

    // A cancelled choice changes nothing.
    answer.clear();
    // With answer cleared, the hook returns an empty string, and the shown folder must stay the
    // same.
    Window().Actions().ChooseSaveFolder->trigger();
    EXPECT_EQ(Window().ListPanel().SaveFolderLine().text().toStdString(), other);
}

// A link or page dragged from a browser (text/uri-list) or a selected
// address (text/plain) dropped on the window is searched; data without a
// web address is refused.
TEST_F(MainWindowHabits, AnAddressDroppedOnTheWindowIsSearched) {
    OpenWindow();
    const std::string page = site_.Url("/more/");
    const struct {
        const char* name;
        QString format;
        QByteArray data;
        bool taken;
    } cases[] = {
        {"a link from a browser", QStringLiteral("text/uri-list"),
         QByteArray::fromStdString("# dragged\r\n" + page + "\r\n"), true},
        {"a selected address", QStringLiteral("text/plain"),
         QByteArray::fromStdString("  " + page + "\n"), true},
        {"a local file", QStringLiteral("text/uri-list"), "file:///etc/passwd\r\n", false},
        {"words", QStringLiteral("text/plain"), "two words", false},
        {"a mail address", QStringLiteral("text/plain"), "mailto:a@b.c", false},
    };
    // For an item view, drag events arrive at its viewport, so the viewport is the target; the
    // address box's line edit is tried as the second target.
    for (QWidget* target : {static_cast<QWidget*>(Ui().ListView1->viewport()),
                            static_cast<QWidget*>(Ui().Combo_Url->lineEdit())}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + target->metaObject()->className());
            // A known address and an empty list make a refused drop visible: the text must stay
            // the same and no rows may appear.
            Ui().Combo_Url->setCurrentText(QStringLiteral("http://before.invalid/"));
            Window().Rows().Clear();
            QMimeData mime;
            mime.setData(c.format, c.data);
            const QPoint at = target->rect().center();
            // Accepting the enter event decides whether a drop may follow; in the uri-list case,
            // the "# dragged" line is a comment line of that format and must be skipped, and in
            // the plain-text case the spaces around the address must be trimmed.
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            EXPECT_EQ(enter.isAccepted(), c.taken);
            // Qt6's QDropEvent takes a floating-point position, so the centre point is converted.
            QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            if (c.taken) {
                EXPECT_EQ(Ui().Combo_Url->currentText().toStdString(), page);
                EXPECT_TRUE(WaitFor([this] { return SearchSettled() && Rows().size() == 2; }));
            } else {
                EXPECT_EQ(Ui().Combo_Url->currentText().toStdString(), "http://before.invalid/");
                // A refused drop must not start a search, so Searching() stays false and the list
                // stays empty.
                EXPECT_FALSE(Searching());
                EXPECT_EQ(Rows().size(), 0u);
            }
        }
    }
}

// With OfferClipboard=1 the address on the clipboard is offered once when
// the window becomes active; by default nothing is asked.
TEST_F(MainWindowHabits, AnAddressOnTheClipboardIsOfferedWhenTheSettingAsks) {
    std::vector<std::string> asked;
    // Records each question's text and answers yes, so an offer fills the address box.
    ask_ = [&asked](const QString&, const QString& text) {
        asked.push_back(text.toStdString());
        return true;
    };
    const std::string address = site_.Url("/more/");
    // The empty setting runs first to check the default, then OfferClipboard=1.
    for (const char* setting : {"", "OfferClipboard=1\n"}) {
        SCOPED_TRACE(setting);
        asked.clear();
        // The window is closed before the settings change, so the next OpenWindow reads the new
        // Config.ini.
        window_.reset();
        WriteFile(folder_ + "Config.ini", std::string("[Config]\nImgSize=0\n") + setting);
        QGuiApplication::clipboard()->setText(QString::fromStdString(address));
        OpenWindow();
        // The activation is sent as an event instead of waiting for the platform to activate the
        // window, which may never happen in a test run.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&Window(), &activate);
        // The offer waits for the activation's end.
        const bool offered = WaitFor([&] { return !asked.empty(); }, 1s);
        // An empty setting string means the default round, which only checks that nothing was
        // asked.
        if (*setting == '\0') {
            EXPECT_FALSE(offered);
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_THAT(asked[0], ::testing::HasSubstr(address));
        EXPECT_EQ(Ui().Combo_Url->currentText().toStdString(), address);
        // Offered once: the next activation asks nothing.
        QApplication::sendEvent(&Window(), &activate);
        EXPECT_FALSE(WaitFor([&] { return asked.size() > 1; }, 500ms));
    }
}

// The title tells the downloads' progress while they run, and returns to
// the plain title at their end.
TEST_F(MainWindowHabits, TheTitleShowsTheProgressOfTheDownloads) {
    site_.AddPage("/big/", "<html><body><img src=\"/img/big.jpg\"></body></html>");
    // 400000 bytes in 8000-byte chunks every 30 ms is 50 chunks, about 1.5 s, long enough for a
    // title that shows a partial percent.
    site_.AddFile("/img/big.jpg",
                  {.body = PatternBytes(400000, 8), .chunkSize = 8000, .chunkDelay = 30ms});
    OpenWindow();
    const QString plain = Window().windowTitle();
    SearchAndWait(site_.Url("/big/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    // The plain title is escaped because any regex characters in it must match literally; the
    // percent is the only captured group.
    const QRegularExpression progress(QStringLiteral("^(\\d+)% - ") +
                                      QRegularExpression::escape(plain) + QStringLiteral("$"));
    int percent = -1;
    EXPECT_TRUE(WaitFor([&] {
        const auto match = progress.match(Window().windowTitle());
        percent = match.hasMatch() ? match.captured(1).toInt() : -1;
        // A percent of -1 means the title did not match; only 1 to 99 proves that a mid-transfer
        // title was seen.
        return percent > 0 && percent < 100;
    })) << Window().windowTitle().toStdString();
    EXPECT_TRUE(WaitFor([&] { return Statuses() == std::vector<std::string>{"已下载"}; }));
    // The title may change back after the status does, so it gets its own wait.
    EXPECT_TRUE(WaitFor([&] { return Window().windowTitle() == plain; }, 2s))
        << Window().windowTitle().toStdString();
}

// A row in transfer shows its speed.
TEST_F(MainWindowHabits, ARowInTransferShowsItsSpeed) {
    site_.AddPage("/big/", "<html><body><img src=\"/img/big.jpg\"></body></html>");
    // 600000 bytes at 8000 bytes per 30 ms take 75 chunks, over two seconds, so the transfer
    // status is visible long enough to match.
    site_.AddFile("/img/big.jpg",
                  {.body = PatternBytes(600000, 8), .chunkSize = 8000, .chunkDelay = 30ms});
    OpenWindow();
    SearchAndWait(site_.Url("/big/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    // About 260 KB/s at the site's pace; slower under load, never faster.
    const QRegularExpression speed(QStringLiteral("^下载中 \\d+%  ([\\d.]+) (B|KB)/s$"));
    QRegularExpressionMatch match;
    EXPECT_TRUE(WaitFor([&] {
        match = speed.match(QString::fromStdString(Statuses().at(0)));
        return match.hasMatch();
    })) << Statuses().at(0);
    // Only a rate in KB is checked against the limit, since any rate shown in B/s is below it; 400
    // allows for timing jitter but still catches a rate well above the site's pace.
    if (match.hasMatch() && match.captured(2) == QStringLiteral("KB")) {
        EXPECT_LT(match.captured(1).toDouble(), 400.0) << Statuses().at(0);
    }
    EXPECT_TRUE(WaitFor([&] { return Statuses() == std::vector<std::string>{"已下载"}; }));
}

// "Download selected" downloads the chosen rows and no other.
TEST_F(MainWindowHabits, DownloadSelectedTakesTheChosenRowsOnly) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    // The context menu is looked up by object name among the list's children, and it must offer
    // the same DownloadSelected action as the window.
    auto* menu = Ui().ListView1->findChild<QMenu*>(QStringLiteral("ListContextMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(Window().Actions().DownloadSelected));

    // Rows 0 and 3 are a.jpg and d.jpg; the unselected gone.jpg and c.jpg must stay pending.
    Select({0, 3});
    Window().Actions().DownloadSelected->trigger();
    EXPECT_TRUE(WaitFor([this] {
        return PassIdle() &&
               Statuses() == std::vector<std::string>{"已下载", "等待下载", "等待下载", "已下载"};
    })) << ::testing::PrintToString(Statuses());
    // Only the two chosen pictures were fetched, in row order.
    EXPECT_EQ(Gets(), (std::vector<std::string>{"/img/a.jpg", "/img/d.jpg"}));
    // The other rows do not start by themselves after it.
    EXPECT_FALSE(Window().Runner().StartsByItself());
    EXPECT_FALSE(Window().Timer1().Enabled());
}

// Once a pass has completed, a later search's rows download by themselves
// (as always); with AutoDownload=0 they wait for the user.
TEST_F(MainWindowHabits, AutoDownloadDecidesWhetherALaterSearchDownloadsByItself) {
    const struct {
        const char* setting;
        std::vector<std::string> later;
    } cases[] = {
        {"", {"已下载", "已下载"}},
        {"AutoDownload=0\n", {"等待下载", "等待下载"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Each round closes the window and deletes the downloads folder, so the first pass
        // downloads the files again and is not skipped.
        window_.reset();
        std::filesystem::remove_all(Downloads());
        WriteFile(folder_ + "Config.ini", std::string("[Config]\nImgSize=0\n") + c.setting);
        OpenWindow();
        SearchAndWait(site_.Url("/"));
        QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] {
            return PassIdle() &&
                   Statuses() == std::vector<std::string>{"已下载", "失败", "已下载", "已下载"};
        }));
        // The GET count after the first pass is the baseline, so only downloads from the later
        // search are counted against it.
        const auto gets = Gets().size();
        SearchAndWait(site_.Url("/more/"));
        if (c.later[0] == "已下载") {
            EXPECT_TRUE(WaitFor([&] { return PassIdle() && Statuses() == c.later; }))
                << ::testing::PrintToString(Statuses());
        } else {
            // Nothing would start them: the runner neither runs a pass nor
            // starts one, its timer is off, and no picture was asked for.
            EXPECT_EQ(Statuses(), c.later);
            // Longer than a tick of the runner's one-second timer.
            EXPECT_FALSE(WaitFor([&] { return Gets().size() > gets; }, 1500ms));
            EXPECT_TRUE(PassIdle());
            EXPECT_FALSE(Window().Runner().StartsByItself());
            EXPECT_FALSE(Window().Timer1().Enabled());
            EXPECT_EQ(Gets().size(), gets);
            // The user's start takes them.
            QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
            EXPECT_TRUE(WaitFor([&] {
                return PassIdle() && Statuses() == std::vector<std::string>{"已下载", "已下载"};
            }));
        }
    }
}

}  // namespace

}  // namespace korvel::test
