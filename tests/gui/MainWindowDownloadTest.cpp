#include <QTest>

#include <filesystem>

#include "app/QtIntervalTimer.h"
#include "app/widgets/GaugeWidget.h"
#include "core/downloads/DownloadRunner.h"
#include "core/settings/SettingsFile.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

// One page of pictures with a minimum size of 1 KB: a.jpg and d.jpg reach
// it, c.jpg is smaller, nolen.jpg has no length (-1) and missing.jpg is
// gone (size "0"), which fails its row as soon as its size is asked.
class MainWindowDownload : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        site_.AddPage("/",
                      "<html><body><img src=\"/img/a.jpg\"> <img src=\"/img/c.jpg\">\n"
                      "<img src=\"/img/d.jpg\"> <img src=\"/img/nolen.jpg\">\n"
                      "<img src=\"/img/missing.jpg\"></body></html>");
        site_.AddFile("/img/a.jpg", {.body = PatternBytes(5000, 1)});
        site_.AddFile("/img/c.jpg", {.body = PatternBytes(800, 3)});
        site_.AddFile("/img/d.jpg", {.body = PatternBytes(3000, 4)});
        site_.AddFile("/img/nolen.jpg", {.body = PatternBytes(600, 6), .withLength = false});
        WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=1\n");
        OpenWindow();
    }

    std::vector<int> States() const {
        std::vector<int> states;
        for (const auto& row : Rows()) {
            states.push_back(row.state);
        }
        return states;
    }
    std::string Saved(const std::string& name) const {
        const std::string path = Downloads() + "/" + name;
        return std::filesystem::exists(path) ? ReadFile(path) : "(none)";
    }
    // A pass has completed once Timer1 runs.
    bool PassCompleted() { return Window().Timer1().Enabled() && !Window().Runner().PassRunning(); }

    FixtureSite site_;
};

TEST_F(MainWindowDownload, StartDownloadFetchesTheEligibleRowsWhichTurnDownloaded) {
    SearchAndWait(site_.Url("/"));
    ASSERT_EQ(States(), (std::vector<int>{0, 0, 0, 0, 2}));
    EXPECT_FALSE(Window().Timer1().Enabled());

    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);

    ASSERT_TRUE(WaitFor([this] { return PassCompleted(); }));
    EXPECT_TRUE(WaitFor([this] { return States() == std::vector<int>{1, 0, 1, 0, 2}; }, 2s));
    EXPECT_EQ(States(), (std::vector<int>{1, 0, 1, 0, 2}));
    EXPECT_EQ(Saved("a.jpg"), PatternBytes(5000, 1));
    EXPECT_EQ(Saved("d.jpg"), PatternBytes(3000, 4));
    EXPECT_EQ(Saved("c.jpg"), "(none)");
    EXPECT_EQ(Saved("nolen.jpg"), "(none)");
    EXPECT_TRUE(ReportedErrors().empty());
}

// After a first pass the timer runs passes by itself: a lower minimum size
// admits the small rows without another click; the missing row stays failed.
TEST_F(MainWindowDownload, TheTimerDownloadsRowsThatALowerMinimumAdmits) {
    SearchAndWait(site_.Url("/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return States() == std::vector<int>{1, 0, 1, 0, 2}; }));

    core::SettingsFile(folder_).WriteString("Config", "ImgSize", "0");

    EXPECT_TRUE(WaitFor([this] { return States() == std::vector<int>{1, 1, 1, 0, 2}; }, 5s));
    EXPECT_EQ(Saved("c.jpg"), PatternBytes(800, 3));
    EXPECT_EQ(Saved("missing.jpg"), "(none)");
    EXPECT_EQ(Saved("nolen.jpg"), "(none)");  // size -1 stays below 0
}

// One file at a time, and several at once (the bar follows the newest).
// Once the downloads have all ended the bar shows them finished, and a new
// search's rows bring it back to 0.
TEST_F(MainWindowDownload, TheBarShowsTheProgressOfALargeFileAndFinishedAfterwards) {
    const std::size_t size = 400000;
    site_.AddPage("/", "<html><body><img src=\"/img/big.jpg\"></body></html>");
    site_.AddFile("/img/big.jpg",
                  {.body = PatternBytes(size, 9), .chunkSize = 8000, .chunkDelay = 15ms});
    auto* gauge = qobject_cast<QWidget*>(Window().DownBarGauge());
    auto* view = dynamic_cast<app::GaugeWidget*>(gauge);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(gauge->parentWidget(), Ui().StatusBar1);

    for (const char* parallel : {"1", "3"}) {
        SCOPED_TRACE(std::string("Parallel=") + parallel);
        core::SettingsFile(folder_).WriteString("Config", "Parallel", parallel);
        std::filesystem::remove(Downloads() + "/big.jpg");
        // After a completed pass a new search's rows download by themselves;
        // stopping the downloads makes the click start this round's file.
        Window().Actions().StopDownloads->trigger();
        SearchAndWait(site_.Url("/"));
        ASSERT_EQ(States(), std::vector<int>{0});
        EXPECT_TRUE(WaitFor([&] { return view->State().position == 0; }, 2s));
        EXPECT_EQ(view->State().position, 0);

        QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);

        // Part of the file is in: the bar shows it, out of the whole length.
        ASSERT_TRUE(WaitFor([&] {
            const auto state = view->State();
            return state.position > 0 && state.position < static_cast<std::int64_t>(size);
        }));
        EXPECT_EQ(view->State().maximum, static_cast<std::int64_t>(size));
        EXPECT_TRUE(gauge->isVisible());

        ASSERT_TRUE(WaitFor([this] { return States() == std::vector<int>{1}; }));
        EXPECT_TRUE(WaitFor([&] { return view->State().PercentDone() == 100; }, 2s));
        EXPECT_EQ(view->State().PercentDone(), 100);
        EXPECT_EQ(Saved("big.jpg"), PatternBytes(size, 9));
    }
}

// Closing the window in the middle of a file neither waits for the file's
// end nor loses what arrived: the partial file stays for the next resume.
TEST_F(MainWindowDownload, ClosingDuringADownloadEndsPromptlyAndKeepsThePartialFile) {
    const std::size_t size = 4000000;  // about 12 s at this pace
    site_.AddPage("/", "<html><body><img src=\"/img/slow.jpg\"></body></html>");
    site_.AddFile("/img/slow.jpg",
                  {.body = PatternBytes(size, 7), .chunkSize = 16000, .chunkDelay = 50ms});
    SearchAndWait(site_.Url("/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    const std::string path = Downloads() + "/slow.jpg";
    ASSERT_TRUE(WaitFor(
        [&] { return std::filesystem::exists(path) && std::filesystem::file_size(path) > 0; }));

    const auto started = std::chrono::steady_clock::now();
    AnswerNextQuestion(QMessageBox::Yes);  // quit while downloading
    Ui().N3->trigger();                    // "退出"
    window_.reset();

    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    const auto kept = std::filesystem::file_size(path);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, size);
    EXPECT_EQ(ReadFile(path), PatternBytes(size, 7).substr(0, kept));
}

}  // namespace

}  // namespace korvel::test
