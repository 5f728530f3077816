#include <gmock/gmock.h>

#include <QTest>

#include <sys/stat.h>

#include <filesystem>

#include "core/jobs/JobFile.h"
#include "core/jobs/KeptJob.h"
#include "core/settings/SettingsFile.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

// A site of two pages: the start page lists a.jpg (5000 bytes) and c.jpg
// (800 bytes, below the minimum of 1 KB) and links to p2.html, which lists
// b.jpg and d.jpg. The job files go where `chosen_` says.
class MainWindowJob : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        site_.AddPage("/",
                      "<html><body><img src=\"/img/a.jpg\"> <img src=\"/img/c.jpg\">\n"
                      "<a href=\"/p2.html\">more</a></body></html>");
        site_.AddPage("/other.html", "<html><body><img src=\"/img/e.jpg\"></body></html>");
        site_.AddFile("/img/a.jpg", {.body = PatternBytes(5000, 1)});
        site_.AddFile("/img/b.jpg", {.body = PatternBytes(4000, 2)});
        site_.AddFile("/img/c.jpg", {.body = PatternBytes(800, 3)});
        site_.AddFile("/img/d.jpg", {.body = PatternBytes(3000, 4)});
        site_.AddFile("/img/e.jpg", {.body = PatternBytes(2000, 5)});
        WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=1\nLevel=2\n");
        chooseJobFile_ = [this](bool) { return QString::fromStdString(chosen_); };
        ask_ = [this](const QString&, const QString& text) {
            asked_.push_back(text.toStdString());
            return answer_;
        };
    }

    void AddSecondPage(std::chrono::milliseconds delay) {
        site_.AddFile("/p2.html",
                      {.body = "<html><body><img src=\"/img/b.jpg\"><img src=\"/img/d.jpg\">"
                               "</body></html>",
                       .contentType = "text/html",
                       .delay = delay});
    }
    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& row : Rows()) {
            urls.push_back(row.url);
        }
        return urls;
    }
    std::string LastJob() const {
        return core::SettingsFile(folder_).ReadString("Config", "LastJob", "");
    }
    core::Job ReadJob(const std::string& path) const {
        auto read = core::ReadJobFile(path);
        EXPECT_TRUE(read.job) << read.error;
        return read.job.value_or(core::Job{});
    }

    FixtureSite site_;
    std::string chosen_;
    std::vector<std::string> asked_;
    bool answer_ = true;
};

// A search saved as a job comes back whole when the job is opened over a
// later search: IDs, addresses, sizes, save paths and states; the downloaded
// picture stays downloaded. The window keeps the file written: a row deleted
// afterwards is gone from it once the window has closed.
TEST_F(MainWindowJob, ASavedJobOpensAgainWithItsRowsAndStates) {
    AddSecondPage(0ms);
    OpenWindow();
    SearchAndWait(site_.Url("/"));
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] {
        std::vector<int> states;
        for (const auto& row : Rows()) {
            states.push_back(row.state);
        }
        return states == std::vector<int>{1, 0, 1, 1} && !Window().Runner().PassRunning();
    }));
    const std::vector<ShownRow> searched = Rows();
    ASSERT_EQ(Urls(), (std::vector<std::string>{site_.Url("/img/a.jpg"), site_.Url("/img/c.jpg"),
                                                site_.Url("/img/b.jpg"), site_.Url("/img/d.jpg")}));

    chosen_ = folder_ + "pictures.korveljob";
    Ui().N_SaveJob->trigger();
    ASSERT_TRUE(ReportedErrors().empty()) << ReportedErrors().front();
    const core::Job saved = ReadJob(chosen_);
    EXPECT_EQ(saved.startUrl, site_.Url("/"));
    EXPECT_FALSE(saved.crawling);
    ASSERT_EQ(saved.rows.size(), 4u);
    EXPECT_EQ(saved.rows[0].state, core::RowState::rowDownloaded);
    EXPECT_EQ(saved.rows[0].fileLength, 5000);
    EXPECT_EQ(saved.rows[1].state, core::RowState::rowPending);
    EXPECT_EQ(LastJob(), chosen_);

    // Another search lets the job go, as it stood. Downloads have run once,
    // so its picture is downloaded at once; the job is opened after that,
    // when nothing runs and the window has no reason to ask.
    SearchAndWait(site_.Url("/other.html"));
    ASSERT_EQ(Urls(), (std::vector<std::string>{site_.Url("/img/e.jpg")}));
    ASSERT_TRUE(WaitFor([this] {
        return Rows().size() == 1 && Rows()[0].state == 1 && !Window().Runner().PassRunning();
    }));
    EXPECT_EQ(ReadJob(chosen_), saved);
    EXPECT_EQ(Window().Job(), nullptr);

    Ui().N_OpenJob->trigger();
    ASSERT_TRUE(WaitFor([&] { return Rows() == searched; }, 5s));
    EXPECT_EQ(Rows(), searched);
    EXPECT_EQ(Ui().Combo_Url->currentText().toStdString(), site_.Url("/"));
    ASSERT_NE(Window().Job(), nullptr);
    EXPECT_EQ(Window().Job()->Path(), chosen_);
    EXPECT_TRUE(ReportedErrors().empty());

    Window().Rows().Delete(Window().Rows().Keys()[1]);
    Ui().N3->trigger();
    const core::Job closed = ReadJob(chosen_);
    ASSERT_EQ(closed.rows.size(), 3u);
    EXPECT_EQ(closed.rows[1].url, site_.Url("/img/b.jpg"));
    EXPECT_TRUE(asked_.empty()) << asked_.front();
}

// A job saved while the crawl still waits for a slow page goes on at the
// next start when the user says Yes: the page is fetched again, with the
// settings' User-Agent, and its pictures join the rows kept.
TEST_F(MainWindowJob, ACrawlClosedHalfWayGoesOnAtTheNextStartWhenTheUserAgrees) {
    AddSecondPage(1500ms);
    WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=1\nLevel=2\nUserAgent=KeptAgent/1\n");
    OpenWindow();
    Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url("/")));
    QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] {
        return Rows().size() == 2 && Rows()[1].size == "800" && Searching() &&
               site_.Server().RequestCount() > 0;
    }));
    chosen_ = folder_ + "halfway.korveljob";
    Ui().N_SaveJob->trigger();
    Ui().N3->trigger();
    window_.reset();
    const core::Job kept = ReadJob(chosen_);
    EXPECT_TRUE(kept.crawling);
    ASSERT_EQ(kept.queued.size(), 1u);
    EXPECT_EQ(kept.queued[0].url, site_.Url("/p2.html"));
    EXPECT_TRUE(asked_.empty());

    AddSecondPage(0ms);
    OpenWindow();
    ASSERT_TRUE(WaitFor([this] { return Rows().size() == 4 && SearchSettled(); }));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_NE(asked_[0].find(chosen_), std::string::npos) << asked_[0];
    EXPECT_NE(asked_[0].find(site_.Url("/")), std::string::npos) << asked_[0];
    EXPECT_EQ(Urls(), (std::vector<std::string>{site_.Url("/img/a.jpg"), site_.Url("/img/c.jpg"),
                                                site_.Url("/img/b.jpg"), site_.Url("/img/d.jpg")}));
    // The status bar counts the earlier run's page and pictures as well.
    EXPECT_THAT(StatusText(), ::testing::StartsWith("搜索完成：2 页，4 张图片，")) << StatusText();
    int secondPageFetches = 0;
    for (const auto& request : site_.Server().Requests()) {
        if (request.method == "GET" && request.target == "/p2.html") {
            ++secondPageFetches;
            EXPECT_EQ(request.Header("User-Agent"), "KeptAgent/1");
        }
    }
    EXPECT_EQ(secondPageFetches, 2);
    // The window keeps the job written while it works, within its interval.
    EXPECT_TRUE(WaitFor([this] { return ReadJob(chosen_).rows.size() == 4; }, 3s));
    EXPECT_TRUE(ReportedErrors().empty());
}

// The offer at start comes only for a job with work left; No leaves the
// file as it is and does not ask again.
TEST_F(MainWindowJob, TheOfferAtStartComesForUnfinishedJobsAndNoLeavesTheJob) {
    struct Case {
        const char* name;
        core::RowState state;
        std::string size;
        bool crawling;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"a picture to download", core::RowState::rowPending, "5000", false, true},
        {"a crawl to go on", core::RowState::rowDownloaded, "5000", true, true},
        {"only a picture below the minimum", core::RowState::rowPending, "800", false, false},
        {"all failed", core::RowState::rowFailed, "5000", false, false},
    };
    answer_ = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.reset();
        asked_.clear();
        core::Job job;
        job.startUrl = site_.Url("/");
        job.settings[core::Settings::kImgSize] = "1";
        job.crawling = c.crawling;
        job.queued = {{site_.Url("/p2.html"), site_.Url("/"), 2}};
        job.rows = {{"1", site_.Url("/img/a.jpg"), c.size, Downloads() + "/a.jpg", c.state, "",
                     false, std::nullopt}};
        const std::string path = folder_ + "offered.korveljob";
        ASSERT_EQ(core::WriteJobFile(path, job), "");
        const std::string bytes = ReadFile(path);
        core::SettingsFile(folder_).WriteString("Config", "LastJob", path);

        OpenWindow();
        WaitFor([this] { return !asked_.empty(); }, c.asked ? 5s : 300ms);
        EXPECT_EQ(asked_.size(), c.asked ? 1u : 0u);
        EXPECT_TRUE(Rows().empty());
        EXPECT_EQ(Window().Job(), nullptr);
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(LastJob(), c.asked ? "" : path);
        EXPECT_TRUE(ReportedErrors().empty());
    }
}

// A job file that cannot be read is named in the message; the rows shown
// stay, the file stays as it was, and the window keeps no job.
TEST_F(MainWindowJob, AJobFileThatCannotBeReadIsNamedAndNothingIsLost) {
    struct Case {
        const char* name;
        std::string content;  // empty: no file
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"cut short", R"({"korvelJob": 1, "startUrl": "http://a/", "ro)", "cut short or corrupted"},
        {"not a job", R"({"rows": []})", "not a Korvel job"},
        {"another version", R"({"korvelJob": 99})", "version 99"},
        {"missing", "", "No such file"},
    };
    OpenWindow();
    SearchAndWait(site_.Url("/other.html"));
    const std::vector<ShownRow> shown = Rows();
    ASSERT_EQ(shown.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportedErrors().clear();
        chosen_ = folder_ + "bad " + c.name + ".korveljob";
        if (!c.content.empty()) {
            WriteFile(chosen_, c.content);
        }
        Ui().N_OpenJob->trigger();
        ASSERT_EQ(ReportedErrors().size(), 1u);
        EXPECT_NE(ReportedErrors()[0].find(chosen_), std::string::npos) << ReportedErrors()[0];
        EXPECT_NE(ReportedErrors()[0].find(c.problem), std::string::npos) << ReportedErrors()[0];
        EXPECT_EQ(Rows(), shown);
        EXPECT_EQ(Window().Job(), nullptr);
        if (!c.content.empty()) {
            EXPECT_EQ(ReadFile(chosen_), c.content);
        }
    }

    // The last job remembered is such a file: the start says so and opens.
    window_.reset();
    ReportedErrors().clear();
    const std::string corrupt = folder_ + "bad cut short.korveljob";
    core::SettingsFile(folder_).WriteString("Config", "LastJob", corrupt);
    OpenWindow();
    ASSERT_TRUE(WaitFor([] { return !ReportedErrors().empty(); }, 5s));
    EXPECT_NE(ReportedErrors()[0].find(corrupt), std::string::npos) << ReportedErrors()[0];
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(LastJob(), "");
    EXPECT_EQ(ReadFile(corrupt), R"({"korvelJob": 1, "startUrl": "http://a/", "ro)");
}

}  // namespace

}  // namespace korvel::test
