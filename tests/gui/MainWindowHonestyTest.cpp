// The main window says what is so: addresses it cannot search, a start page
// that failed or keeps it waiting, when the downloads are over and how many
// failed, what "Stop downloads" did, files it cannot open, and the depth in
// force.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

#include "app/ListPanel.h"
#include "app/StartAddress.h"
#include "app/StatusTexts.h"
#include "core/downloads/DownloadProgress.h"
#include "core/jobs/JobFile.h"
#include "core/search/SearchSession.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "ui_Frm_Main.h"
#include "ui_Frm_Option.h"

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace korvel::test {

// Stands for the desktop's program for files: records what it is asked to open.
class FileOpener : public QObject {
    Q_OBJECT

public:
    FileOpener() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~FileOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QString> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url.toLocalFile()); }
};

namespace {

// One page: a.jpg downloads, gone.jpg answers HEAD but its GET is a 404.
class MainWindowHonesty : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        site_.AddPage("/",
                      "<html><body><img src=\"/img/a.jpg\"> <img src=\"/img/gone.jpg\">"
                      "</body></html>");
        site_.AddFile("/img/a.jpg", {.body = PatternBytes(5000, 1)});
        site_.AddFile("/img/gone.jpg", {.body = PatternBytes(700, 2), .gone = true});
        WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\n");
    }

    std::string FiguresText() const { return Ui().StatusBar1->PanelText(5).toStdString(); }
    std::string Overall() const { return Window().ListPanel().OverallLine().text().toStdString(); }
    void Search(const std::string& url) {
        Ui().Combo_Url->setCurrentText(QString::fromStdString(url));
        QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    }
    void SelectRow(int row) {
        Ui().ListView1->selectionModel()->setCurrentIndex(
            Ui().ListView1->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    app::TFrm_Main& Window() const { return *window_; }
    Ui::Frm_Main& Ui() const { return window_->Ui(); }

    FixtureSite site_;
};

// An address of another scheme, or one that "http://" cannot make whole, is
// refused in the status bar and a message that name it; the rows of the
// last search stay and no request leaves.
TEST_F(MainWindowHonesty, AnAddressThatIsNotHttpIsRefusedBeforeTheListIsTouched) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    ASSERT_EQ(Rows().size(), 2u);
    const auto rows = Rows();
    const std::size_t requests = site_.Server().Requests().size();
    for (const std::string address :
         {"ftp://127.0.0.1/", "htp:/bad address", "mailto:a@b.c", "http://", "   "}) {
        ReportedErrors().clear();
        Search(address);
        EXPECT_FALSE(Searching()) << address;
        EXPECT_EQ(Rows(), rows) << address;
        const std::string trimmed = QString::fromStdString(address).trimmed().toStdString();
        EXPECT_EQ(StatusText(), "无法搜索 " + trimmed + "：不是 http 或 https 地址") << address;
        EXPECT_EQ(ReportedErrors(), std::vector<std::string>{StatusText()}) << address;
    }
    EXPECT_EQ(site_.Server().Requests().size(), requests);
    EXPECT_TRUE(scannerMessages_.empty());
}

TEST(StartAddress, TakesHttpAndHttpsAddressesAndHostsWithoutAScheme) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a/b.html", true},
        {"example.com", true},
        {"127.0.0.1:8080/gallery", true},  // a port, not a scheme
        {" example.com/x ", true},
        {"ftp://example.com/", false},
        {"mailto:a@b.c", false},
        {"htp:/bad address", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"http://exa mple.com/", false},
        {"", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(app::StartAddressAccepted(QString::fromUtf8(text)), accepted) << text;
    }
}

// A start page that cannot be had ends the search with its address and why,
// in the status bar and a message, not with "0 pages".
TEST_F(MainWindowHonesty, AStartPageThatFailsIsNamedWithItsReason) {
    OpenWindow();
    const std::string refused = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {refused, "无法连接到服务器"},
        {site_.Url("/missing.html"), "服务器返回错误状态 404"},
    };
    for (const auto& [url, why] : cases) {
        ReportedErrors().clear();
        Search(url);
        ASSERT_TRUE(WaitFor([this] {
            return !Searching() && Window().Session().State().Phase() == core::SearchPhase::done;
        })) << url;
        EXPECT_THAT(StatusText(), StartsWith("无法获取起始页 " + url + "：" + why)) << url;
        EXPECT_EQ(ReportedErrors(), std::vector<std::string>{StatusText()}) << url;
        EXPECT_EQ(FiguresText(), "");
    }
}

// A server that never answers: the figures panel names the page waited for
// and counts the seconds; the last search's "done" is gone from the start;
// the figures never show an empty host.
TEST_F(MainWindowHonesty, ASilentStartPageIsShownWithTheTimeWaited) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    ASSERT_THAT(StatusText(), StartsWith("搜索完成：1 页，2 张图片，"));
    // Takes the request and never answers.
    ScriptedServer silent([](const Request&) {
        Reply reply;
        reply.hold = true;
        return reply;
    });
    Search(silent.Url("/"));
    ASSERT_TRUE(WaitFor([this] { return Searching(); }));
    EXPECT_THAT(StatusText(), ::testing::Not(HasSubstr("搜索完成")));
    EXPECT_THAT(FiguresText(), ::testing::AnyOf(StartsWith("正在搜索：已取 0 页，排队 "),
                                                StartsWith("正在等待 ")));
    ASSERT_TRUE(WaitFor(
        [&] {
            return FiguresText().rfind("正在等待 " + silent.Url("/") + " 的应答：已等 ", 0) == 0;
        },
        10s))
        << FiguresText();
    EXPECT_THAT(FiguresText(), ::testing::EndsWith(" 秒"));
    QTest::mouseClick(Ui().ToolButton1, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !Searching(); }));
    EXPECT_THAT(StatusText(), StartsWith("搜索已停止：0 页，0 张图片，"));
}

// The page time-out of the options dialog (PageTimeout) is the one the
// search waits for: a start page that never answers fails after it, named.
TEST_F(MainWindowHonesty, ASilentStartPageFailsAfterThePageTimeOut) {
    WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\nPageTimeout=1\n");
    OpenWindow();
    ScriptedServer silent([](const Request&) {
        Reply reply;
        reply.hold = true;
        return reply;
    });
    const auto start = std::chrono::steady_clock::now();
    Search(silent.Url("/"));
    ASSERT_TRUE(WaitFor(
        [this] {
            return !Searching() && Window().Session().State().Phase() == core::SearchPhase::done;
        },
        30s));
    // A few tries of one second each, far below the default of 300 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_THAT(StatusText(), StartsWith("无法获取起始页 " + silent.Url("/") + "："));
    EXPECT_GE(silent.RequestCount(), 1u);
}

// The states of the search in the status bar's words, counts in their
// plural forms and never an empty host.
TEST(StatusTexts, SearchStatesTellTheirFigures) {
    core::SearchFigures figures;
    figures.pagesQueued = 1;
    EXPECT_EQ(app::SearchStateText(core::SearchPhase::searching, figures).toStdString(),
              "正在搜索：已取 0 页，排队 1 页");
    figures.currentHost = "example.com";
    figures.pagesFetched = 3;
    EXPECT_EQ(app::SearchStateText(core::SearchPhase::searching, figures).toStdString(),
              "正在搜索 example.com：已取 3 页，排队 1 页");
    figures.picturesFound = 1;
    figures.elapsed = 1500ms;
    EXPECT_EQ(app::SearchStateText(core::SearchPhase::done, figures).toStdString(),
              "搜索完成：3 页，1 张图片，用时 1.5 秒");
    EXPECT_EQ(app::SearchStateText(core::SearchPhase::idle, figures).toStdString(), "");
}

// "All done" only when every file asked for has come and no search can add
// more; an end with failures says how many; an empty list says nothing.
TEST(StatusTexts, TheDownloadsAreDoneOnlyWhenEveryAskedRowHasEnded) {
    const auto start = core::DownloadProgress::Clock::now();
    const auto run = [&](core::DownloadTotals end) {
        core::DownloadProgress progress;
        core::DownloadTotals running = end;
        running.downloaded = 0;
        running.failed = 0;
        running.downloading = 1;
        progress.Update(running, start);
        progress.Update(end, start + 1s);
        return progress;
    };
    const core::DownloadTotals allCame{
        .files = 3, .downloaded = 3, .bytesTotal = 3000, .bytesDone = 3000};
    const core::DownloadTotals twoFailed{
        .files = 3, .downloaded = 1, .failed = 2, .bytesTotal = 3000, .bytesDone = 1000};
    struct Case {
        const char* name;
        core::DownloadTotals totals;
        bool searching;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"all came", allCame, false, "全部完成：已下载 3 个文件，3.0 KB"},
        {"some failed", twoFailed, false, "下载结束：已下载 1 / 3 个文件，1.0 KB，2 个文件失败"},
        {"still searching", allCame, true, "3 / 3 个文件，3.0 KB / 3.0 KB"},
        {"failed while searching", twoFailed, true, "1 / 3 个文件，1.0 KB / 3.0 KB，2 个文件失败"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::OverallText(run(c.totals), c.searching).toStdString(), c.shown) << c.name;
    }
    // A new search empties the list: the last end is no longer said.
    core::DownloadProgress emptied = run(allCame);
    emptied.Update({}, start + 2s);
    EXPECT_EQ(app::OverallText(emptied, false).toStdString(), "");
}

// In the window: with one of two rows failed, the end says so; the bar is
// full only with rows.
TEST_F(MainWindowHonesty, TheEndOfTheDownloadsSaysHowManyFailed) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    EXPECT_EQ(Overall(), "");
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Overall().rfind("下载结束：", 0) == 0; }, 10s))
        << Overall();
    EXPECT_EQ(Overall(), "下载结束：已下载 1 / 2 个文件，5.0 KB，1 个文件失败");
    // The next search's start empties the list: no "done" over 0 files.
    Search(site_.Url("/"));
    ASSERT_TRUE(WaitFor([this] { return SearchSettled(); }));
    EXPECT_THAT(Overall(), ::testing::Not(HasSubstr("完成")));
}

// After a stop and a resume the row and the totals count what is on disk:
// the part kept and what the continuation adds, not the continuation alone.
TEST_F(MainWindowHonesty, AfterAStopAndAResumeTheBytesAreThoseOnDisk) {
    const std::size_t size = 400000;
    site_.AddPage("/", "<html><body><img src=\"/img/slow.jpg\"></body></html>");
    site_.AddFile(
        "/img/slow.jpg",
        {.body = PatternBytes(size, 7), .chunkSize = 8000, .chunkDelay = 40ms, .etag = "\"v1\""});
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    const std::string path = Downloads() + "/slow.jpg";
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    ASSERT_TRUE(WaitFor(
        [&] { return std::filesystem::exists(path) && std::filesystem::file_size(path) > 40000; }));
    Window().Actions().StopDownloads->trigger();
    ASSERT_TRUE(WaitFor([this] { return !Window().Runner().PassRunning(); }));
    const auto kept = static_cast<std::int64_t>(std::filesystem::file_size(path));
    ASSERT_LT(kept, static_cast<std::int64_t>(size));

    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    // The first figures of the continuation: the row counts the kept part.
    core::PictureRow row;
    ASSERT_TRUE(WaitFor([&] {
        row = Window().Rows().Snapshot().at(0);
        return row.downloading && row.received > kept;
    }));
    EXPECT_EQ(row.expected, static_cast<std::int64_t>(size));
    EXPECT_LE(row.received, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    // The range asked for began at the kept part: it was a resume.
    bool resumed = false;
    for (const auto& request : site_.Server().Requests()) {
        resumed = resumed || request.RangeStart() == kept;
    }
    EXPECT_TRUE(resumed);
    ASSERT_TRUE(WaitFor([this] { return Overall().rfind("全部完成：", 0) == 0; }, 20s))
        << Overall();
    EXPECT_EQ(Overall(), "全部完成：已下载 1 个文件，400.0 KB");
}

// "Stop downloads" says what it did: nothing to stop, or the files left.
TEST_F(MainWindowHonesty, StopDownloadsSaysWhatItStopped) {
    site_.AddFile("/img/a.jpg",
                  {.body = PatternBytes(400000, 7), .chunkSize = 8000, .chunkDelay = 40ms});
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    // With nothing to stop the command is not offered.
    EXPECT_FALSE(Window().Actions().StopDownloads->isEnabled());
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Window().Runner().PassRunning(); }));
    ASSERT_TRUE(WaitFor([this] {
        return Window().ListPanel().OverallLine().text().contains(QStringLiteral("/s"));
    }));
    Window().Actions().StopDownloads->trigger();
    EXPECT_THAT(StatusText(), StartsWith("下载已停止：")) << StatusText();
    EXPECT_THAT(StatusText(), HasSubstr("个文件未下载完")) << StatusText();
}

// No program to open a picture or its folder (Qt's offscreen platform has
// none, as a desktop without xdg-open): said, naming the file. With one,
// the file goes to it and nothing is said.
TEST_F(MainWindowHonesty, OpeningWithoutAProgramSaysSoNamingTheFile) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Overall().rfind("下载结束：", 0) == 0; }, 10s));
    SelectRow(0);
    const QString picture = QString::fromStdString(Downloads() + "/a.jpg");
    ReportedErrors().clear();
    Window().Actions().OpenFile->trigger();
    EXPECT_EQ(StatusText(), "无法打开 " + picture.toStdString() + "：没有找到可以打开它的程序。");
    EXPECT_EQ(ReportedErrors(), std::vector<std::string>{StatusText()});
    Window().Actions().OpenFolder->trigger();
    EXPECT_EQ(StatusText(), "无法打开 " + Downloads() + "：没有找到可以打开它的程序。");

    FileOpener opener;
    ReportedErrors().clear();
    Window().Actions().OpenFile->trigger();
    Window().Actions().OpenFolder->trigger();
    EXPECT_EQ(opener.opened, (std::vector<QString>{picture, QString::fromStdString(Downloads())}));
    EXPECT_TRUE(ReportedErrors().empty());
}

// "还没有下载的文件" goes from the status bar once that file is downloaded.
// Open picture is not offered for such a row; a double click still asks.
TEST_F(MainWindowHonesty, TheNotDownloadedYetWordGoesOnceTheFileIsDownloaded) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    SelectRow(0);
    EXPECT_FALSE(Window().Actions().OpenFile->isEnabled());
    QAbstractItemView* list = Ui().ListView1;
    emit list->doubleClicked(list->model()->index(0, 1));
    EXPECT_EQ(StatusText(), "还没有下载的文件：" + Downloads() + "/a.jpg");
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([this] { return StatusText().empty(); }, 10s)) << StatusText();
}

// A job file holds its own search: a type chosen for the next search, and
// that search, leave the job's type and start address as they were.
TEST_F(MainWindowHonesty, AJobFileKeepsItsOwnSearchWhenTheNextOneStarts) {
    const std::string path = folder_ + "gallery.korveljob";
    chooseJobFile_ = [&](bool) { return QString::fromStdString(path); };
    FixtureSite other;
    other.AddPage("/", "<html><body><img src=\"/p.png\"></body></html>");
    other.AddFile("/p.png", {.body = PatternBytes(300, 3), .contentType = "image/png"});
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    Ui().N_SaveJob->trigger();
    ASSERT_TRUE(std::filesystem::exists(path));
    Ui().Combo_Filter->setCurrentText(QStringLiteral("png"));
    SearchAndWait(other.Url("/"));
    ASSERT_EQ(Rows().size(), 1u);
    const auto read = core::ReadJobFile(path);
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(read.job->typeText, "jpg");
    EXPECT_EQ(read.job->startUrl, site_.Url("/"));
    EXPECT_EQ(read.job->rows.size(), 2u);
}

// The grey hint of an emptied depth field is the depth the searches use:
// the last one given, which the scanner keeps.
TEST_F(MainWindowHonesty, TheDepthHintIsTheDepthInForce) {
    WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\nLevel=1\n");
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\nLevel=\n");
    SearchAndWait(site_.Url("/"));
    ASSERT_EQ(Window().HttpScan1().DepthSearchLevel(), 1);
    QString hint;
    QString text = QStringLiteral("unread");
    QTimer::singleShot(0, [&] {
        // Bounded: the dialog is up by the time the event loop turns again.
        for (int tries = 0; tries < 200 && QApplication::activeModalWidget() == nullptr; ++tries) {
            QTest::qWait(10);
        }
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* level = dialog->findChild<QLineEdit*>(QStringLiteral("Edit_level"))) {
                hint = level->placeholderText();
                text = level->text();
            }
            dialog->reject();
        }
    });
    Ui().N15->trigger();
    EXPECT_EQ(text, QString());
    EXPECT_EQ(hint, QStringLiteral("1"));
}

}  // namespace

}  // namespace korvel::test

#include "MainWindowHonestyTest.moc"
