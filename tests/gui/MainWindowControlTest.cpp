/*
 * Drives the main window end to end against a FixtureSite. The tests cover search, downloads and
 * their failure reason, retrying, deleting, sorting, filtering, copying addresses, a second search
 * while one runs, a bad address, quitting during downloads, the restored layout and the preview.
 * The MainWindowControl fixture serves one page with four pictures, one of which fails on GET. Its
 * helpers read the list's columns, select rows and wait for the downloads to settle. Each test
 * calls OpenWindow first, and most then call SearchAndWait before touching the list.
 */
#include <gmock/gmock.h>

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTest>

#include <filesystem>

#include "app/ListPanel.h"
#include "app/PictureListModel.h"
#include "app/PreviewPanel.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingsFile.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

// One page of pictures: a.jpg, c.jpg and d.jpg download; gone.jpg answers
// HEAD but its GET is a 404, so its row fails with the reason.
class MainWindowControl : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        site_.AddPage("/",
                      "<html><body><img src=\"/img/a.jpg\"> <img src=\"/img/gone.jpg\">\n"
                      "<img src=\"/img/c.jpg\"> <img src=\"/img/d.jpg\"></body></html>");
        site_.AddFile("/img/a.jpg", {.body = PatternBytes(5000, 1)});
        site_.AddFile("/img/gone.jpg", {.body = PatternBytes(700, 2), .gone = true});
        site_.AddFile("/img/c.jpg", {.body = PatternBytes(800, 3)});
        site_.AddFile("/img/d.jpg", {.body = PatternBytes(3000, 4)});
        // Written in SetUp, before any test opens the window.
        WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\n");
    }

    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        const QAbstractItemModel& model = *Ui().ListView1->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            texts.push_back(model.index(row, column).data().toString().toStdString());
        }
        return texts;
    }
    std::vector<std::string> Ids() const { return Column(0); }
    std::vector<std::string> Statuses() const { return Column(app::TPictureListModel::colStatus); }
    // Settled means the pass is over and the four rows, in found order, read downloaded, failed,
    // downloaded, downloaded.
    bool DownloadsSettled() const {
        return !Window().Runner().PassRunning() &&
               Statuses() == std::vector<std::string>{"已下载", "失败", "已下载", "已下载"};
    }
    void DownloadAll() {
        QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return DownloadsSettled(); }))
            << ::testing::PrintToString(Statuses());
    }
    // Replaces the selection with the given view rows and makes the first one current; rows must
    // not be empty, because rows[0] is read.
    void Select(const std::vector<int>& rows) {
        Ui().ListView1->clearSelection();
        for (int row : rows) {
            Ui().ListView1->selectionModel()->select(
                Ui().ListView1->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        Ui().ListView1->selectionModel()->setCurrentIndex(
            Ui().ListView1->model()->index(rows[0], 0), QItemSelectionModel::NoUpdate);
    }
    app::TFrm_Main& Window() const { return *window_; }
    Ui::Frm_Main& Ui() const { return window_->Ui(); }

    FixtureSite site_;
};

TEST_F(MainWindowControl, AFailedRowSaysWhyAndRetryDownloadsItOnceTheCauseIsGone) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    EXPECT_EQ(Statuses(),
              (std::vector<std::string>{"等待下载", "等待下载", "等待下载", "等待下载"}));
    DownloadAll();

    // The reason is the row's tooltip and the detail line of the selected
    // row: in the window's words, then the engine's sentence naming the file.
    const QAbstractItemModel& model = *Ui().ListView1->model();
    // Row 1 is gone.jpg; its tooltip is the window's reason words, a newline, then the engine's
    // sentence.
    const std::string tip = model.index(1, 1).data(Qt::ToolTipRole).toString().toStdString();
    const std::string words = "服务器返回错误状态 404";
    ASSERT_EQ(tip.rfind(words + "\n", 0), 0u) << tip;
    const std::string sentence = tip.substr(words.size() + 1);
    EXPECT_THAT(sentence, ::testing::HasSubstr(site_.Url("/img/gone.jpg"))) << tip;
    Select({1});
    const std::string detail = Window().ListPanel().DetailLine().text().toStdString();
    // The detail line joins the ID 2, the status, the reason words and the sentence.
    EXPECT_EQ(detail, "2  失败: " + words + ": " + sentence);
    // The overall line and bar tell the end, and that one failed.
    EXPECT_TRUE(WaitFor(
        [this] {
            return Window().ListPanel().OverallLine().text() ==
                   QStringLiteral("下载结束：已下载 3 / 4 个文件，8.8 KB，1 个文件失败");
        },
        3s))
        << Window().ListPanel().OverallLine().text().toStdString();
    // The bar stands at 1000 once the pass has ended, even with one row failed.
    EXPECT_EQ(Window().ListPanel().OverallBar().value(), 1000);

    // The file is there now: retrying the selected row downloads it.
    site_.AddFile("/img/gone.jpg", {.body = PatternBytes(700, 2)});
    Window().Actions().RetrySelected->trigger();
    EXPECT_TRUE(WaitFor([this] { return Statuses()[1] == "已下载"; }, 5s)) << Statuses()[1];
    EXPECT_EQ(ReadFile(Downloads() + "/gone.jpg"), PatternBytes(700, 2));
    EXPECT_EQ(model.index(1, 1).data(Qt::ToolTipRole).toString().toStdString(),
              site_.Url("/img/gone.jpg"));  // no reason left: the tooltip is the text
}

TEST_F(MainWindowControl, RetryAllTakesEveryFailedRowOnly) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    DownloadAll();
    // Counts the requests made so far, so only the ones RetryAll causes are checked below.
    const auto requests = site_.Server().Requests().size();
    site_.AddFile("/img/gone.jpg", {.body = PatternBytes(700, 2)});

    Window().Actions().RetryAll->trigger();

    EXPECT_TRUE(WaitFor([this] { return Statuses()[1] == "已下载"; }, 5s));
    // One HEAD and one GET for the retried row; the downloaded ones are left alone.
    std::vector<std::string> later;
    const auto all = site_.Server().Requests();
    for (std::size_t i = requests; i < all.size(); ++i) {
        later.push_back(all[i].method + " " + all[i].target);
    }
    // Every later request targets gone.jpg, so the three downloaded rows caused none.
    EXPECT_THAT(later, ::testing::Each(::testing::EndsWith("/img/gone.jpg")));
}

TEST_F(MainWindowControl, DeleteRemovesEverySelectedRowByButtonAndKey) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    // View rows 0 and 2 hold IDs 1 and 3, leaving 2 and 4; then view row 1 (ID 4) is deleted with
    // the Delete key, leaving 2.
    Select({0, 2});
    QTest::mouseClick(Ui().ToolButton2, Qt::LeftButton);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"2", "4"}));

    Ui().ListView1->setFocus();
    Select({1});
    QTest::keyClick(Ui().ListView1, Qt::Key_Delete);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"2"}));
    // The row is removed from Rows() itself, not only hidden in the view.
    EXPECT_EQ(Window().Rows().Count(), 1u);
}

TEST_F(MainWindowControl, HeadersSortByNumberAndTheFilterNarrowsTheList) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    auto& header = *Ui().ListView1->horizontalHeader();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3", "4"}));  // found order

    // Sizes as numbers: 700 before 3000 (text would put "3000" first).
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"700 B", "800 B", "2.9 KB", "4.9 KB"}));
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"4.9 KB", "2.9 KB", "800 B", "700 B"}));

    // Delete follows the sorted view: the selected row is the 3000 one (d.jpg, ID 4).
    Select({1});
    QTest::mouseClick(Ui().ToolButton2, Qt::LeftButton);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"4.9 KB", "800 B", "700 B"}));

    // The filter ignores case: "C.JPG" keeps only c.jpg's row.
    Window().ListPanel().FilterBox().setText(QStringLiteral("C.JPG"));
    EXPECT_EQ(Column(1), (std::vector<std::string>{site_.Url("/img/c.jpg")}));
    Window().ListPanel().FilterBox().clear();
    EXPECT_EQ(Ids().size(), 3u);

    // Copy address: the selected rows' addresses, one a line.
    Select({0, 1});
    Window().Actions().CopyAddress->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              site_.Url("/img/a.jpg") + "\n" + site_.Url("/img/c.jpg"));
}

// A second search while one runs asks first; "No" leaves the running one,
// "Yes" stops it and the new search lists every row, none of the old.
TEST_F(MainWindowControl, ASecondSearchDuringASearchAsksStopsAndStartsClean) {
    // The second page answers only after 20 s, so the first search is still running when the
    // second one is asked for.
    site_.AddPage("/slow/",
                  "<html><body><img src=\"/img/a.jpg\"><a href=\"/slow/2.html\">2</a>"
                  "</body></html>");
    site_.AddFile("/slow/2.html", {.body = "<html><img src=\"/img/c.jpg\"></html>",
                                   .contentType = "text/html",
                                   .delay = 20s});
    OpenWindow();
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/slow/")));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    // The first page's single picture is listed while the slow page keeps the search going.
    ASSERT_TRUE(WaitFor([this] { return Ids().size() == 1 && Searching(); }));

    std::string asked;
    // The next question box is answered No, and its text is kept in asked.
    AnswerNextQuestion(QMessageBox::No, &asked);
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/")));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    EXPECT_EQ(asked, "正在搜索。停止这次搜索，开始新的搜索吗？");
    EXPECT_TRUE(Searching());
    // No keeps the running search and its single row.
    EXPECT_EQ(Ids(), std::vector<std::string>{"1"});

    AnswerNextQuestion(QMessageBox::Yes, &asked);
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] {
        return Window().Session().State().Phase() == core::SearchPhase::done && SearchSettled();
    }));
    // Yes stops the old search; the new list is numbered from 1 again and starts with a.jpg.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(1).at(0), site_.Url("/img/a.jpg"));
    EXPECT_TRUE(scannerMessages_.empty());
}

// A typo is refused, naming it, and the rows stay.
TEST_F(MainWindowControl, ABadAddressIsRefusedBeforeTheListIsTouched) {
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    Ui().Combo_Url->setCurrentText(QStringLiteral("http://"));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    // The address is refused before the list is touched: the error is reported and all four rows
    // remain.
    EXPECT_EQ(ReportedErrors(),
              std::vector<std::string>{"无法搜索 http://：不是 http 或 https 地址"});
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(MainWindowControl, QuittingDuringDownloadsAsksAndNoKeepsThemGoing) {
    site_.AddPage("/", "<html><body><img src=\"/img/slow.jpg\"></body></html>");
    // 400000 bytes in 8000-byte chunks with 40 ms between them take about 2 s, so the download is
    // still running when the question comes.
    site_.AddFile("/img/slow.jpg",
                  {.body = PatternBytes(400000, 7), .chunkSize = 8000, .chunkDelay = 40ms});
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    // Waits until the row's status starts with the downloading text.
    ASSERT_TRUE(WaitFor([this] { return Statuses().at(0).rfind("下载中", 0) == 0; }));

    std::string asked;
    AnswerNextQuestion(QMessageBox::No, &asked);
    // With No answered, triggering N3 leaves the window visible and the pass running.
    Ui().N3->trigger();
    EXPECT_EQ(asked, "正在下载图片。仍然退出吗？未下载完的文件下次会继续下载。");
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().Runner().PassRunning());
    // Stop downloads: the row stays pending with what came in.
    Window().Actions().StopDownloads->trigger();
    EXPECT_FALSE(Window().Runner().PassRunning());
    EXPECT_TRUE(WaitFor([this] { return Statuses().at(0) == "等待下载"; }, 2s));
    // Nothing runs now: no question.
    Ui().N3->trigger();
    EXPECT_FALSE(Window().isVisible());
}

// Window size, column widths, the type, the splitter and the preview toggle
// come back at the next start.
TEST_F(MainWindowControl, TheLayoutIsRestoredAtTheNextStart) {
    OpenWindow();
    Window().resize(1000, 640);
    Ui().ListView1->setColumnWidth(3, 222);
    Ui().Combo_Filter->setCurrentText(QStringLiteral("gif"));
    Window().Actions().ShowPreview->trigger();
    EXPECT_TRUE(Window().ListPanel().Preview().isVisible());
    // The sizes are read back after being set, so the comparison uses what the splitter actually
    // applied.
    Window().ListPanel().Splitter().setSizes({500, 300});
    const auto sizes = Window().ListPanel().Splitter().sizes();
    // The window is closed and destroyed before reopening, so the checks below can pass only
    // through what was stored between the two starts.
    ASSERT_TRUE(Window().close());
    window_.reset();

    resizeOnOpen_ = false;
    OpenWindow();
    EXPECT_EQ(Window().size(), QSize(1000, 640));
    EXPECT_TRUE(Window().GeometryRestored());
    EXPECT_EQ(Ui().ListView1->columnWidth(3), 222);
    EXPECT_EQ(Ui().Combo_Filter->currentText(), "gif");
    EXPECT_TRUE(Window().Actions().ShowPreview->isChecked());
    EXPECT_TRUE(Window().ListPanel().Preview().isVisible());
    // The splitter keeps its share (a few pixels go to rounding).
    const auto restored = Window().ListPanel().Splitter().sizes();
    ASSERT_EQ(restored.size(), 2);
    EXPECT_NEAR(restored[0], sizes[0], 6);
    EXPECT_NEAR(restored[1], sizes[1], 6);
}

// The preview shows the selected downloaded picture.
TEST_F(MainWindowControl, ThePreviewShowsTheSelectedDownloadedPicture) {
    // A red PNG served under a .jpg name with the default image/jpeg content type.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    site_.AddPage("/", "<html><body><img src=\"/img/red.jpg\"></body></html>");
    site_.AddFile("/img/red.jpg", {.body = png.toStdString()});
    OpenWindow();
    EXPECT_FALSE(Window().ListPanel().Preview().isVisible());  // off by default
    // The preview is switched on before the search, so it is visible when the row is selected.
    Window().Actions().ShowPreview->trigger();
    SearchAndWait(site_.Url("/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Statuses() == std::vector<std::string>{"已下载"}; }));
    Select({0});
    // Selecting the downloaded row puts its picture into the preview.
    EXPECT_TRUE(Window().ListPanel().Preview().HasPicture());
}

}  // namespace

}  // namespace korvel::test
