// The search session under every order of what a front end does with it:
// searches, downloads, a new search while files come in, stops, retries,
// jobs opened, the session closed and made again. Each run follows a fixed
// seed, so a failure repeats; what the steps did is printed with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/jobs/JobKeeper.h"
#include "core/jobs/KeptJob.h"
#include "core/search/SearchSession.h"
#include "core/settings/MemorySettings.h"
#include "core/timers/PostingTimer.h"
#include "downloadbar/TDownBar.h"
#include "platform/Dispatcher.h"
#include "tests/core/StressSite.h"
#include "tests/support/ChildProcess.h"

using namespace std::chrono_literals;
using namespace korvel::core;
using korvel::platform::Dispatcher;
namespace test = korvel::test;

namespace {

int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

class SessionStress : public ::testing::Test {
protected:
    SessionStress() {
        settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, save_);
        settings_.WriteString(Settings::kSection, Settings::kLevel, "2");
        settings_.WriteString(Settings::kSection, Settings::kImgSize, "0");
        settings_.WriteString(Settings::kSection, Settings::kParallel, "1");
        MakeSession();
    }
    ~SessionStress() override {
        LetGoOfJob();
        session_.reset();
        test::RemoveTree(save_);
    }

    void MakeSession() {
        session_ = std::make_unique<SearchSession>(
            dispatcher_, [this](const std::string& text) { messages_.push_back(text); });
        session_->Scan().SetFileOfResults("");
        session_->UseSettings(settings_);
        session_->EnableDownloads(bar_, timer_);
    }

    // What the steps did, for the message of a failure.
    std::string History() const {
        std::string text;
        for (const auto& step : history_) {
            text += "  " + step + "\n";
        }
        return text;
    }

    // The stopped search has come to its end (a new one may start).
    void WaitForSearchEnd() {
        ASSERT_TRUE(dispatcher_.RunUntil([this] { return !session_->Searching(); }, 30s))
            << History();
    }

    void StopSearchKeepingJob() {
        if (job_ && session_->Searching()) {
            job_->HoldCrawl();
        }
        session_->StopSearch();
    }

    void LetGoOfJob() {
        if (job_) {
            job_->Finish();
            job_.reset();
        }
    }

    // A new search, over the running one as the window does it: stopped,
    // its end waited for, then the new one; a kept job goes with the old.
    void Search(int site) {
        if (session_->Searching()) {
            StopSearchKeepingJob();
            WaitForSearchEnd();
        }
        if (job_) {
            job_->Save();
        }
        std::string url = site_.Start(site);
        ASSERT_TRUE(session_->StartSearch(url)) << History();
        job_.reset();
        shownSite_ = site;
        // The list starts empty: no row of the last search stays, and none
        // of its late answers or transfers brings one back.
        EXPECT_EQ(session_->Rows().Count(), 0u) << History();
    }

    void SaveJob() {
        if (session_->Scan().StartingUrl().empty()) {
            return;  // nothing searched yet
        }
        auto job = std::make_unique<KeptJob>(
            jobPath_, [this](const std::string& text) { messages_.push_back(text); });
        job->Attach(*session_, dispatcher_);
        ASSERT_TRUE(job->Save()) << History();
        LetGoOfJob();
        job->StartKeeping();
        job_ = std::move(job);
        jobSaved_ = true;
    }

    // Goes on with the saved job, as the window does: the search and the
    // downloads stopped, the job's rows listed again.
    void OpenJob() {
        if (!jobSaved_) {
            return;
        }
        auto job = std::make_unique<KeptJob>(
            jobPath_, [this](const std::string& text) { messages_.push_back(text); });
        ASSERT_EQ(job->Load(KeptJob::Missing::Error), "") << History();
        StopSearchKeepingJob();
        session_->StopDownloads();
        WaitForSearchEnd();
        LetGoOfJob();
        const Job& kept = *job->Existing();
        ApplyJobSettings(kept, settings_);
        job->Attach(*session_, dispatcher_);
        job->Resume();
        job->StartKeeping();
        shownSite_ = site_.SiteOf(kept.startUrl);
        std::vector<std::string> listed;
        for (const auto& row : session_->Rows().Snapshot()) {
            listed.push_back(row.url);
        }
        std::vector<std::string> saved;
        for (const auto& row : kept.rows) {
            saved.push_back(row.url);
        }
        // The job's rows, and only those, come back (its crawl may add more).
        EXPECT_GE(listed.size(), saved.size()) << History();
        listed.resize(std::min(listed.size(), saved.size()));
        EXPECT_EQ(listed, saved) << History();
        job_ = std::move(job);
    }

    // Closing as the window does: the job written a last time, the session
    // closed and let go; a new one takes the same bar, timer and settings.
    void CloseAndReopen() {
        StopSearchKeepingJob();
        LetGoOfJob();
        session_->Close();
        session_.reset();
        MakeSession();
        shownSite_ = -1;
    }

    // Every listed row belongs to the search shown; none is in two places.
    void CheckRows() {
        std::vector<std::string> paths;
        for (const auto& row : session_->Rows().Snapshot()) {
            EXPECT_EQ(site_.SiteOf(row.url), shownSite_) << row.url << "\n" << History();
            if (!row.savePath.empty() && row.state != RowState::rowFailed) {
                paths.push_back(std::filesystem::path(row.savePath).lexically_normal().string());
            }
        }
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end())
            << "two rows save into one file\n"
            << History();
    }

    // The end: the search ends, every row is downloaded (failed ones
    // retried), and each file holds exactly the server's picture.
    void Settle() {
        StopSearchKeepingJob();
        WaitForSearchEnd();
        ASSERT_TRUE(
            dispatcher_.RunUntil([this] { return session_->Flow().SizesPending() == 0; }, 30s));
        const auto allDone = [this] {
            for (const auto& row : session_->Rows().Snapshot()) {
                if (row.state != RowState::rowDownloaded) {
                    return false;
                }
            }
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!allDone() && std::chrono::steady_clock::now() < deadline) {
            session_->RetryRows(session_->Rows().Keys());
            session_->StartDownloads();
            dispatcher_.RunUntil([this] { return !session_->Runner().PassRunning(); }, 30s);
        }
        for (const auto& row : session_->Rows().Snapshot()) {
            EXPECT_EQ(row.state, RowState::rowDownloaded) << row.url << ": " << row.reason;
            const std::string* picture = site_.Picture(row.url);
            ASSERT_NE(picture, nullptr) << row.url;
            EXPECT_TRUE(test::ReadFile(row.savePath) == *picture)
                << row.savePath << " is not the picture at " << row.url << "\n"
                << History();
        }
    }

    test::StressSite site_;
    const std::string save_ = test::MakeTempDir("korvel-stress");
    const std::string jobPath_ = save_ + "/stress.korveljob";
    Dispatcher dispatcher_;
    MemorySettings settings_;
    korvel::downloadbar::TDownBar bar_;
    PostingTimer timer_{dispatcher_, 200ms};
    std::unique_ptr<SearchSession> session_;
    std::unique_ptr<KeptJob> job_;
    bool jobSaved_ = false;
    int shownSite_ = -1;  // the site whose search the list shows
    std::vector<std::string> messages_;
    std::vector<std::string> history_;
};

// Random orders of the front ends' commands with the main thread's work
// run for a random while between them; KORVEL_STRESS_STEPS and
// KORVEL_STRESS_SEED change the run.
TEST_F(SessionStress, AnyOrderOfSearchDownloadStopRetryJobAndCloseKeepsTheRowsAndFilesRight) {
    const int steps = EnvironmentNumber("KORVEL_STRESS_STEPS", 80);
    const unsigned seed = static_cast<unsigned>(EnvironmentNumber("KORVEL_STRESS_SEED", 29));
    std::mt19937 random(seed);
    history_.push_back("seed " + std::to_string(seed));
    const auto started = std::chrono::steady_clock::now();
    int searchesDuringDownloads = 0;
    for (int step = 0; step < steps && std::chrono::steady_clock::now() - started < 120s; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 99)(random);
        std::string name;
        if (action < 14) {
            const int site = static_cast<int>(random() % 2);
            name = "search site " + std::to_string(site);
            if (session_->Runner().PassRunning()) {
                ++searchesDuringDownloads;
                name += " (during downloads)";
            }
            history_.push_back(name);
            Search(site);
        } else if (action < 26) {
            // Downloads under way (once the list has rows), then a new search.
            const auto wait = std::chrono::milliseconds(30 + random() % 200);
            const int site = static_cast<int>(random() % 2);
            name = "downloads, " + std::to_string(wait.count()) + " ms, search site " +
                   std::to_string(site);
            history_.push_back(name);
            if (!session_->Runner().PassRunning()) {
                dispatcher_.RunUntil([this] { return session_->Rows().Count() >= 3; }, 3s);
                session_->StartDownloads();
            }
            dispatcher_.RunUntil([] { return false; }, wait);
            if (session_->Runner().PassRunning()) {
                ++searchesDuringDownloads;
            }
            Search(site);
        } else if (action < 40) {
            name = "start downloads";
            history_.push_back(name);
            if (job_ && session_->Searching()) {
                job_->HoldCrawl();
            }
            session_->StartDownloads();
        } else if (action < 46) {
            name = "stop search";
            history_.push_back(name);
            StopSearchKeepingJob();
        } else if (action < 54) {
            name = "stop downloads";
            history_.push_back(name);
            session_->StopDownloads();
            EXPECT_FALSE(session_->Runner().PassRunning()) << History();
            for (const auto& row : session_->Rows().Snapshot()) {
                EXPECT_FALSE(row.downloading) << row.url << "\n" << History();
            }
        } else if (action < 60) {
            name = "retry";
            history_.push_back(name);
            session_->RetryRows(session_->Rows().Keys());
        } else if (action < 64) {
            name = "parallel " + std::string(random() % 2 == 0 ? "1" : "3");
            history_.push_back(name);
            settings_.WriteString(Settings::kSection, Settings::kParallel, name.substr(9));
        } else if (action < 69) {
            name = "save job";
            history_.push_back(name);
            SaveJob();
        } else if (action < 74) {
            name = "open job";
            history_.push_back(name);
            OpenJob();
        } else if (action < 77) {
            name = "close";
            history_.push_back(name);
            CloseAndReopen();
        } else {
            const auto pause = std::chrono::milliseconds(random() % 300);
            history_.push_back("run " + std::to_string(pause.count()) + " ms");
            dispatcher_.RunUntil([] { return false; }, pause);
        }
        if (HasFatalFailure()) {
            return;
        }
        CheckRows();
    }
    // Something to check at the end, whatever the steps left.
    if (session_->Rows().Count() == 0) {
        Search(0);
        WaitForSearchEnd();
    }
    Settle();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    std::printf(
        "session stress: seed %u, %d steps, %d searches during downloads, %zu rows "
        "checked, %zu requests on %d connections, %.1f s\n",
        seed, steps, searchesDuringDownloads, session_->Rows().Count(),
        site_.Server().RequestCount(), site_.Server().AcceptedConnections(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (std::getenv("KORVEL_STRESS_HISTORY") != nullptr) {
        std::printf("%s", History().c_str());
    }
}

}  // namespace
