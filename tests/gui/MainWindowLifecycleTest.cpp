// The window through what a user may do in any order while files come in:
// a new search during downloads, stops, retries, jobs opened, closing. The
// site keeps its connections open, so the download bar keeps connections
// from one search to the next.
#include <QAction>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "app/MainActions.h"
#include "core/downloads/DownloadRunner.h"
#include "core/search/SearchFlow.h"
#include "core/settings/SettingsFile.h"
#include "scanner/HttpScan.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

// Two sites on one keep-alive server, "/a/" and "/b/", each a start page of
// pictures and a second page with more; the pictures come in small chunks,
// so that downloads are still running when the next command comes.
class LifecycleWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        site_.SetKeepAlive(true);
        unsigned seed = 1;
        for (const std::string site : {"/a/", "/b/"}) {
            std::string start = "<html><body>";
            for (const std::string name : {"one.jpg", "two.jpg", "three.jpg"}) {
                AddPicture(site + name, 20000 + 6000 * (seed % 4), seed);
                ++seed;
                start += "<img src=\"" + name + "\">\n";
            }
            site_.AddPage(site, start + "<a href=\"second.html\">more</a></body></html>");
            AddPicture(site + "four.jpg", 30000, seed++);
            site_.AddPage(site + "second.html", "<html><body><img src=\"four.jpg\"></body></html>");
        }
        WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\nLevel=2\n");
        ask_ = [this](const QString&, const QString& text) {
            asked_.push_back(text.toStdString());
            return true;
        };
        chooseJobFile_ = [this](bool) {
            return QString::fromStdString(folder_ + "kept.korveljob");
        };
    }

    void AddPicture(const std::string& path, std::size_t size, unsigned seed) {
        bodies_[site_.Url(path)] = PatternBytes(size, seed);
        site_.AddFile(path, {.body = bodies_[site_.Url(path)],
                             .chunkSize = 2000,
                             .chunkDelay = std::chrono::milliseconds(40)});
    }
    // The picture addresses of a site in list order.
    std::vector<std::string> SiteRows(const std::string& site) const {
        return {site_.Url(site + "one.jpg"), site_.Url(site + "two.jpg"),
                site_.Url(site + "three.jpg"), site_.Url(site + "four.jpg")};
    }
    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& row : Rows()) {
            urls.push_back(row.url);
        }
        return urls;
    }
    bool AllDownloaded() const {
        const auto rows = Rows();
        for (const auto& row : rows) {
            if (row.state != 1) {
                return false;
            }
        }
        return !rows.empty();
    }
    // Every downloaded row's file holds exactly its picture.
    void ExpectWholeFiles() const {
        for (const auto& row : Window().Rows().Snapshot()) {
            if (row.state != core::RowState::rowDownloaded) {
                continue;
            }
            ASSERT_EQ(bodies_.count(row.url), 1u) << row.url;
            EXPECT_TRUE(ReadFile(row.savePath) == bodies_.at(row.url))
                << row.savePath << " is not the picture at " << row.url;
        }
    }
    app::TFrm_Main& Window() const { return *window_; }
    void SetParallel(const char* parallel) {
        core::SettingsFile(folder_).WriteString("Config", "Parallel", parallel);
    }
    // A search typed and started with "搜索图片"; over a running search the
    // window asks, and starts it once the old one has ended.
    void ClickSearch(const std::string& site) {
        Ui().Combo_Url->setCurrentText(QString::fromStdString(site_.Url(site)));
        QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    }

    // No search runs, and none has started for a while: a search or job
    // waiting for the last search's end would have started by then.
    bool WaitUntilIdle() {
        for (int tries = 0; tries < 20; ++tries) {
            if (!WaitFor([this] { return !Searching(); }, 30s)) {
                return false;
            }
            WaitFor([] { return false; }, 150ms);
            if (!Searching()) {
                return true;
            }
        }
        return false;
    }

    FixtureSite site_;
    std::map<std::string, std::string> bodies_;  // url -> bytes
    std::vector<std::string> asked_;
};

// A new search while a download pass runs lists the new site's rows, and
// only those; their files come whole, the old pass's connections (kept by
// the bar, from the last search) notwithstanding. One file at a time, then
// several at once.
TEST_F(LifecycleWindow, ASearchStartedWhileFilesDownloadListsItsOwnRowsAndTheirFilesComeWhole) {
    OpenWindow();
    for (const char* parallel : {"1", "3"}) {
        SCOPED_TRACE(std::string("Parallel=") + parallel);
        SetParallel(parallel);
        for (const auto& entry : std::filesystem::directory_iterator(Downloads())) {
            std::filesystem::remove(entry.path());
        }
        SearchAndWait(site_.Url("/a/"));
        ASSERT_EQ(Urls(), SiteRows("/a/"));
        QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] {
            return Window().Runner().PassRunning() &&
                   std::filesystem::exists(Downloads() + "/one.jpg");
        }));

        SearchAndWait(site_.Url("/b/"));

        EXPECT_EQ(Urls(), SiteRows("/b/"));
        for (const auto& row : Rows()) {
            EXPECT_EQ(row.size, std::to_string(bodies_[row.url].size())) << row.url;
        }
        // The new rows join the running pass, or the next one.
        ASSERT_TRUE(WaitFor([this] { return AllDownloaded(); }, 20s));
        EXPECT_EQ(Urls(), SiteRows("/b/"));
        ExpectWholeFiles();
    }
    EXPECT_TRUE(ReportedErrors().empty()) << ReportedErrors().front();
    EXPECT_TRUE(scannerMessages_.empty()) << scannerMessages_.front();
}

int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Cycles of a window opened, driven through random commands and closed:
// search (over a running one as well), start and stop downloads, stop the
// search, retry, save and open a job, wait a while. Every cycle ends with a
// search whose rows are checked, their downloads, and the window closed.
// KORVEL_WINDOW_STRESS_CYCLES (default 5) and KORVEL_WINDOW_STRESS_SEED
// change the run; scripts/window-stress-tsan.sh runs 50 cycles under the
// thread sanitizer.
TEST_F(LifecycleWindow, AnyOrderOfCommandsKeepsTheWindowAliveAndItsRowsRight) {
    const int cycles = EnvironmentNumber("KORVEL_WINDOW_STRESS_CYCLES", 5);
    const auto seed = static_cast<unsigned>(EnvironmentNumber("KORVEL_WINDOW_STRESS_SEED", 29));
    std::mt19937 random(seed);
    bool jobSaved = false;
    int searchesDuringDownloads = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", cycle " + std::to_string(cycle));
        std::string history = "commands:";
        OpenWindow();
        ASSERT_TRUE(window_);
        for (int step = 0; step < 14; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 99)(random);
            std::string name;
            if (action < 14) {
                name = random() % 2 == 0 ? "/a/" : "/b/";
                if (Window().Runner().PassRunning()) {
                    ++searchesDuringDownloads;
                }
                ClickSearch(name);
                name = "search " + name;
            } else if (action < 26) {
                // Downloads under way (once the list has rows), then a new search.
                const auto wait = std::chrono::milliseconds(50 + random() % 300);
                const std::string site = random() % 2 == 0 ? "/a/" : "/b/";
                name = "downloads, " + std::to_string(wait.count()) + " ms, search " + site;
                if (!Window().Runner().PassRunning()) {
                    WaitFor([this] { return Rows().size() >= 2; }, 3s);
                    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
                }
                WaitFor([] { return false; }, wait);
                if (Window().Runner().PassRunning()) {
                    ++searchesDuringDownloads;
                }
                ClickSearch(site);
            } else if (action < 36) {
                name = "start downloads";
                QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
            } else if (action < 44) {
                name = "stop search";
                QTest::mouseClick(Ui().ToolButton1, Qt::LeftButton);
            } else if (action < 52) {
                name = "stop downloads";
                Window().Actions().StopDownloads->trigger();
            } else if (action < 60) {
                name = "retry";
                Window().Actions().RetryAll->trigger();
            } else if (action < 64) {
                name = random() % 2 == 0 ? "1" : "3";
                SetParallel(name.c_str());
                name = "parallel " + name;
            } else if (action < 70) {
                name = "save job";
                if (!Window().HttpScan1().StartingUrl().empty()) {
                    Ui().N_SaveJob->trigger();
                    jobSaved = true;
                }
            } else if (action < 76) {
                name = "open job";
                if (jobSaved) {
                    Ui().N_OpenJob->trigger();
                }
            } else {
                const auto pause = std::chrono::milliseconds(random() % 300);
                name = "wait " + std::to_string(pause.count()) + " ms";
                WaitFor([] { return false; }, pause);
            }
            history += "\n  " + name;
            // Never rows of two searches in one list.
            std::set<std::string> sites;
            for (const auto& url : Urls()) {
                sites.insert(url.substr(0, site_.Url("/a/").size()));
            }
            ASSERT_LE(sites.size(), 1u) << history;
            ASSERT_TRUE(ReportedErrors().empty()) << ReportedErrors().front() << "\n" << history;
        }
        // The cycle's last search, once no search runs or waits to start:
        // its rows, then its files, whole.
        const std::string site = cycle % 2 == 0 ? "/a/" : "/b/";
        ASSERT_TRUE(WaitUntilIdle()) << history;
        ClickSearch(site);
        ASSERT_TRUE(WaitFor(
            [&] {
                return !Urls().empty() && Urls().front() == SiteRows(site).front() &&
                       SearchSettled();
            },
            30s))
            << history;
        EXPECT_EQ(Urls(), SiteRows(site)) << history;
        Window().Actions().RetryAll->trigger();
        QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([this] { return AllDownloaded(); }, 30s)) << history;
        ExpectWholeFiles();
        EXPECT_TRUE(ReportedErrors().empty()) << ReportedErrors().front() << "\n" << history;
        // Closing while files may still come in: the window asks, the user agrees.
        Ui().N3->trigger();
        window_.reset();
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_TRUE(scannerMessages_.empty()) << scannerMessages_.front();
    std::printf("window stress: %d cycles, seed %u, %d searches during downloads, %.1f s\n", cycles,
                seed, searchesDuringDownloads,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace

}  // namespace korvel::test
