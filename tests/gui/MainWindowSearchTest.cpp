#include <QLineEdit>
#include <QTest>

#include <gmock/gmock.h>

#include "app/PictureListModel.h"
#include "core/search/SearchSession.h"
#include "tests/gui/WindowFixture.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

// A two-page site: the start page links a gallery and three pictures, the
// gallery four more, among them one without a length and one that is gone.
class MainWindowSearch : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        site_.AddPage("/",
                      "<html><body><a href=\"/gallery.html\">gallery</a>\n"
                      "<img src=\"/img/a.jpg\"> <img src=\"/img/b.gif\">\n"
                      "<img src=\"/img/c.jpg\"></body></html>");
        site_.AddPage("/gallery.html",
                      "<html><body><img src=\"/img/d.jpg\"> <a href=\"/img/e.JPG\">E</a>\n"
                      "<img src=\"/img/nolen.jpg\"> <img src=\"/img/missing.jpg\"></body></html>");
        site_.AddFile("/img/a.jpg", {.body = PatternBytes(5000, 1)});
        site_.AddFile("/img/b.gif", {.body = PatternBytes(700, 2), .contentType = "image/gif"});
        site_.AddFile("/img/c.jpg", {.body = PatternBytes(800, 3)});
        site_.AddFile("/img/d.jpg", {.body = PatternBytes(3000, 4)});
        site_.AddFile("/img/e.JPG", {.body = PatternBytes(900, 5)});
        site_.AddFile("/img/nolen.jpg", {.body = PatternBytes(600, 6), .withLength = false});
        OpenWindow();
    }

    std::vector<ShownRow> ExpectedRows() const {
        const std::string saved = Downloads() + "/";
        return {
            {"2", site_.Url("/img/a.jpg"), "5000", saved + "a.jpg", 0},
            {"4", site_.Url("/img/c.jpg"), "800", saved + "c.jpg", 0},
            {"5", site_.Url("/img/d.jpg"), "3000", saved + "d.jpg", 0},
            // The type matches in any letter case; the name keeps the server's.
            {"6", site_.Url("/img/e.JPG"), "900", saved + "e.JPG", 0},
            {"7", site_.Url("/img/nolen.jpg"), "-1", saved + "nolen.jpg", 0},
            // The server does not have it: failed as soon as its size is asked.
            {"8", site_.Url("/img/missing.jpg"), "0", saved + "missing.jpg", 2},
        };
    }

    bool Requested(const std::string& target) {
        for (const auto& request : site_.Server().Requests()) {
            if (request.target == target) {
                return true;
            }
        }
        return false;
    }

    FixtureSite site_;
};

TEST_F(MainWindowSearch, ListsTheMatchingPicturesWithIdsSizesAndSavePaths) {
    SearchAndWait(site_.Url("/"));

    EXPECT_EQ(Rows(), ExpectedRows());
    // The end is said, with two pages and six pictures found.
    const auto& state = Window().Session().State();
    EXPECT_EQ(state.Phase(), core::SearchPhase::done);
    const auto figures = state.Figures();
    EXPECT_EQ(figures.pagesFetched, 2);
    EXPECT_EQ(figures.picturesFound, 6);
    EXPECT_EQ(figures.linksFound, 8);
    EXPECT_EQ(figures.currentHost, "127.0.0.1:" + std::to_string(site_.Server().Port()));
    EXPECT_GT(figures.elapsed.count(), 0);
    EXPECT_THAT(StatusText(), ::testing::StartsWith("搜索完成：2 页，6 张图片，用时 "));
    EXPECT_EQ(Ui().StatusBar1->PanelText(5), "");  // the running search's figures are gone
    EXPECT_EQ(Ui().Combo_Url->currentText().toStdString(), site_.Url("/"));
    EXPECT_TRUE(scannerMessages_.empty());
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(MainWindowSearch, EnterInTheAddressBoxSearchesAgainNumberingFromOne) {
    SearchAndWait(site_.Url("/"));
    ASSERT_EQ(Rows().size(), 6u);

    // Typed without a scheme: the box gets "http://" in front.
    const std::string typed = "127.0.0.1:" + std::to_string(site_.Server().Port()) + "/";
    Ui().Combo_Url->setCurrentText(QString::fromStdString(typed));
    QTest::keyClick(Ui().Combo_Url->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Ui().Combo_Url->currentText().toStdString(), "http://" + typed);
    ASSERT_TRUE(WaitFor([this] { return SearchSettled() && Rows().size() == 6; }));

    EXPECT_EQ(Rows(), ExpectedRows());
    EXPECT_THAT(StatusText(), ::testing::StartsWith("搜索完成：2 页，6 张图片，"));
}

// While the search runs, the status text counts the links and the figures
// panel shows the pages fetched and queued and the host.
TEST_F(MainWindowSearch, WhileSearchingTheFiguresShowThePagesAndTheHost) {
    site_.AddFile("/gallery.html", {.body = "<html><body><img src=\"/img/d.jpg\"></body></html>",
                                    .contentType = "text/html",
                                    .delay = 20s});
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/")));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Rows().size() == 2 && Requested("/gallery.html"); }));

    // Eight links are not reported yet: four so far, the sign turned once per link.
    EXPECT_EQ(StatusText(), "   ( | )  4 已搜索，   正在搜索：" + site_.Url("/img/c.jpg"));
    const std::string host = "127.0.0.1:" + std::to_string(site_.Server().Port());
    EXPECT_TRUE(WaitFor(
        [&] {
            return Ui().StatusBar1->PanelText(5).toStdString() ==
                   "正在搜索 " + host + "：已取 1 页，排队 1 页";
        },
        5s))
        << Ui().StatusBar1->PanelText(5).toStdString();
    EXPECT_EQ(Window().Session().State().Phase(), core::SearchPhase::searching);
    QTest::mouseClick(Ui().ToolButton1, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([this] { return SearchSettled(); }, 5s));
}

TEST_F(MainWindowSearch, StopEndsTheSearchAndKeepsItsRows) {
    site_.AddFile("/gallery.html", {.body = "<html><body><img src=\"/img/d.jpg\"></body></html>",
                                    .contentType = "text/html",
                                    .delay = 20s});
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/")));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    // The start page is listed and the gallery is being fetched.
    ASSERT_TRUE(WaitFor([this] { return Rows().size() == 2 && Requested("/gallery.html"); }));

    QTest::mouseClick(Ui().ToolButton1, Qt::LeftButton);

    EXPECT_TRUE(WaitFor([this] { return SearchSettled(); }, 5s));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "2");
    EXPECT_EQ(rows[1].id, "4");
    EXPECT_EQ(Window().Session().State().Phase(), core::SearchPhase::stopped);
    EXPECT_THAT(StatusText(), ::testing::StartsWith("搜索已停止：1 页，2 张图片，用时 "));
}

TEST_F(MainWindowSearch, AnUnknownTypeIsNamedAndNoSearchStarts) {
    Ui().Combo_Filter->setCurrentText("jpg,pgn");
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/")));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    ASSERT_EQ(ReportedErrors().size(), 1u);
    EXPECT_NE(ReportedErrors()[0].find("unknown file type \"pgn\""), std::string::npos)
        << ReportedErrors()[0];
    EXPECT_FALSE(Searching());
    EXPECT_TRUE(site_.Server().Requests().empty());

    // A list of known types searches.
    ReportedErrors().clear();
    Ui().Combo_Filter->setCurrentText("gif, JPG");
    SearchAndWait(site_.Url("/"));
    EXPECT_EQ(Rows().size(), 7u);
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(MainWindowSearch, DeleteRemovesTheSelectedRowOnly) {
    SearchAndWait(site_.Url("/"));
    auto expected = ExpectedRows();

    Ui().ListView1->selectRow(1);
    QTest::mouseClick(Ui().ToolButton2, Qt::LeftButton);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Window().Rows().Count(), 5u);

    // Nothing selected: nothing deleted.
    Ui().ListView1->clearSelection();
    QTest::mouseClick(Ui().ToolButton2, Qt::LeftButton);
    EXPECT_EQ(Rows(), expected);
}

}  // namespace

}  // namespace korvel::test
