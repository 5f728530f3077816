// A job opened as the window opens one (its settings applied, the keeper
// attached, the job resumed, then a download pass started by the user):
// rows whose save paths lead out of the job's save folder are not listed
// and nothing is written for them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/DownloadBar.h"
#include "core/engine/MainThread.h"
#include "core/jobs/JobKeeper.h"
#include "core/jobs/KeptJob.h"
#include "core/search/SearchSession.h"
#include "core/settings/MemorySettings.h"
#include "core/timers/PostingTimer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::core {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(JobResumeTest, RowsLeadingOutOfTheSaveFolderAreNeitherListedNorWritten) {
    const std::string picture(2000, 'p');
    test::ScriptedServer server([&](const test::Request& request) {
        if (request.method == "HEAD") {
            return test::Reply::Http(200, {{"Content-Length", std::to_string(picture.size())}}, "",
                                     false);
        }
        return test::Reply::Http(200, {{"Content-Type", "image/jpeg"}}, picture);
    });
    const std::string root = test::MakeTempDir("korvel-job-resume");
    const std::string save = root + "/save";
    fs::create_directories(save);
    fs::create_directories(root + "/outside");

    Job job;
    job.startUrl = server.Url("/");
    job.crawling = false;
    job.settings = {{Settings::kSaveDirectory, save}, {Settings::kLevel, "1"}};
    const std::vector<std::string> savePaths = {save + "/in.jpg", root + "/outside/abs.jpg",
                                                save + "/../outside/climb.jpg"};
    for (std::size_t i = 0; i < savePaths.size(); ++i) {
        JobRow row;
        row.id = std::to_string(i + 1);
        row.url = server.Url("/p" + std::to_string(i) + ".jpg");
        row.sizeText = std::to_string(picture.size());
        row.savePath = savePaths[i];
        job.rows.push_back(row);
    }
    const std::string path = root + "/shared.korveljob";
    ASSERT_EQ(WriteJobFile(path, job), "");

    Dispatcher dispatcher;
    MemorySettings settings;
    TDownBar bar;
    PostingTimer timer{dispatcher, 1000ms};
    std::vector<std::string> reports;
    SearchSession session{dispatcher, [](const std::string&) {}};
    session.Scan().SetFileOfResults("");
    {
        KeptJob kept(path, [&](const std::string& text) { reports.push_back(text); });
        ASSERT_EQ(kept.Load(KeptJob::Missing::Error), "");
        ApplyJobSettings(*kept.Existing(), settings);
        session.UseSettings(settings);
        kept.Attach(session, dispatcher);
        EXPECT_FALSE(kept.Resume());
        EXPECT_EQ(kept.RefusedRows(), 2u);
        session.EnableDownloads(bar, timer);
        ASSERT_TRUE(session.StartDownloads());
        ASSERT_TRUE(dispatcher.RunUntil([&] { return !session.Runner().PassRunning(); }, 20s));
        kept.Finish();
    }
    const auto rows = session.Rows().Snapshot();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].savePath, save + "/in.jpg");
    EXPECT_TRUE(test::ReadFile(save + "/in.jpg") == picture);
    EXPECT_TRUE(fs::is_empty(root + "/outside"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("the job file \"" + path + "\": row 2 (" + server.Url("/p1.jpg") +
                              ") is refused"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find("row 3 (" + server.Url("/p2.jpg") + ") is refused"),
              std::string::npos)
        << reports[0];
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(request.target, "/p0.jpg");
    }
    session.Close();
    test::RemoveTree(root);
}

}  // namespace
}  // namespace korvel::core
