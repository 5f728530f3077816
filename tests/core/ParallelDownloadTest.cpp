/*
 * Exercises the download runner's parallel passes against local test servers and checks the saved
 * files and row states afterwards. Each fixture test writes the Parallel setting first, then adds
 * rows that point at a CountingServer or ScriptedServer, runs a pass, and checks files, row states
 * and what the servers counted. The cases cover limits overall and per server, request order when
 * one at a time, rows with a known remote size, rows awaiting a size, two rows into one file,
 * taken names, and shutdown mid-transfer. Separate tests cover host naming, the gauge of
 * ParallelBars and reading the setting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/downloads/DownloadRunner.h"
#include "core/downloads/ParallelPass.h"
#include "core/rows/PictureRows.h"
#include "core/settings/MemorySettings.h"
#include "core/timers/PostingTimer.h"
#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "tests/core/CountingServer.h"
#include "tests/core/RunnerFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

using namespace std::chrono_literals;
using namespace korvel::core;
using korvel::downloadbar::GaugeState;
using korvel::downloadbar::GaugeView;
using korvel::downloadbar::TDownBar;
using korvel::platform::Dispatcher;
namespace test = korvel::test;
using korvel::test::Pattern;

namespace {

// `count` files of a few kilobytes, "/<prefix>0.jpg" and on.
std::map<std::string, std::string> Files(const std::string& prefix, int count) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < count; ++i) {
        // Each body differs in length and seed, e.g. i = 1 gives 2100 bytes of pattern 2, so a
        // file saved under another's name fails ExpectSaved.
        files["/" + prefix + std::to_string(i) + ".jpg"] =
            Pattern(2000 + 100 * static_cast<std::size_t>(i), static_cast<unsigned>(i) + 1);
    }
    return files;
}

// The runner with its rows, a save folder and a fast timer.
class ParallelDownloadTest : public test::RunnerFixture {
protected:
    ParallelDownloadTest() : save_(test::MakeTempDir("korvel-parallel")) {}
    ~ParallelDownloadTest() override {
        // Passes are ended before the folder is removed, so the tree goes only after the fixture's
        // passes.
        EndPasses();
        test::RemoveTree(save_);
    }

    // A pending row with a known size for every file, saved as prefix-less names.
    void AddRows(const test::CountingServer& server,
                 const std::map<std::string, std::string>& files) {
        for (const auto& [path, body] : files) {
            PictureRow row;
            // Ids count from one in adding order and start again after rows_.Clear().
            row.id = std::to_string(rows_.Count() + 1);
            row.url = server.Url(path);
            row.sizeText = std::to_string(body.size());
            // Paths begin with "/", so "/f0.jpg" lands at save_ + "/f0.jpg".
            row.savePath = save_ + path;
            rows_.Add(row);
        }
    }
    // Waits as well for a pass that the runner's timer started: two passes
    // are never started at once.
    std::optional<PassOutcome> RunPass() { return RunnerFixture::RunPass(60s); }
    // Every file saved whole under its name, and its row downloaded.
    void ExpectSaved(const std::map<std::string, std::string>& files) {
        for (const auto& [path, body] : files) {
            EXPECT_EQ(test::ReadFile(save_ + path), body) << path;
        }
        // Every listed row must be downloaded, not only those of `files`; a failing row prints its
        // reason.
        for (const auto& row : rows_.Snapshot()) {
            EXPECT_EQ(row.state, RowState::rowDownloaded) << row.url << ": " << row.reason;
        }
    }

    std::string save_;
};

}  // namespace

TEST_F(ParallelDownloadTest, NeverMoreAtOnceThanParallelNorSixFromOneServer) {
    struct Case {
        const char* parallel;
        int servers;
        int filesPerServer;
        int peakTotal;
        int peakPerServer;  // 0: at most six, not fixed
    };
    // Expected peaks: one server with 8 files at "3" peaks at 3; at "8" one server is held to six;
    // two servers at "8" reach 8 in all with no fixed split; at "16" two servers of six each give
    // 12.
    const Case cases[] = {
        {"3", 1, 8, 3, 3},
        {"8", 1, 10, 6, 6},
        {"8", 2, 8, 8, 0},
        {"16", 2, 9, 12, 6},
    };
    // The round goes into each file name, so files saved by earlier rounds, which stay in save_,
    // never share a name with this round's.
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        SCOPED_TRACE(std::string("Parallel ") + c.parallel + ", " + std::to_string(c.servers) +
                     " servers");
        settings_.WriteString(Settings::kSection, Settings::kParallel, c.parallel);
        // One PauseCount is shared by every server of the round, so its peak counts transfers
        // across servers.
        test::PauseCount total;
        std::vector<std::unique_ptr<test::CountingServer>> servers;
        std::map<std::string, std::string> all;
        for (int s = 0; s < c.servers; ++s) {
            const auto files = Files("r" + std::to_string(round) + "s" + std::to_string(s) + "-",
                                     c.filesPerServer);
            // 250ms per request keeps transfers overlapping long enough for the peak to reach the
            // limit.
            servers.push_back(std::make_unique<test::CountingServer>(files, 250ms, &total));
            AddRows(*servers.back(), files);
            all.insert(files.begin(), files.end());
        }
        ASSERT_EQ(RunPass(), PassOutcome::Completed);
        ExpectSaved(all);
        // An exact peak: the pass must also use all the parallelism allowed, not merely stay under
        // it.
        EXPECT_EQ(total.peak.load(), c.peakTotal);
        for (const auto& server : servers) {
            EXPECT_LE(server->Peak(), ParallelPass::kPerHost);
            if (c.peakPerServer != 0) {
                EXPECT_EQ(server->Peak(), c.peakPerServer);
            }
        }
        // Emptied so the next round's pass sees only its own rows.
        rows_.Clear();
    }
}

TEST_F(ParallelDownloadTest, OneAtATimeSendsTheRequestsInListOrder) {
    const auto files = Files("f", 4);
    // Blank, zero, negative and unreadable settings all read as one transfer, as
    // ParallelSettingTest shows.
    for (const char* parallel : {"", "1", "0", "-2", "abc"}) {
        SCOPED_TRACE(std::string("Parallel \"") + parallel + "\"");
        settings_.WriteString(Settings::kSection, Settings::kParallel, parallel);
        test::CountingServer server(files, 20ms);
        AddRows(server, files);
        ASSERT_EQ(RunPass(), PassOutcome::Completed);
        ExpectSaved(files);
        std::vector<std::string> expected;
        // The map iterates f0 to f3 in key order, the same order AddRows listed them, so each HEAD
        // is followed by its GET before the next file starts.
        for (const auto& [path, body] : files) {
            expected.push_back("HEAD " + path);
            expected.push_back("GET " + path);
        }
        EXPECT_EQ(server.Requests(), expected);
        EXPECT_EQ(server.Peak(), 1);
        rows_.Clear();
        // Removed so the next spelling's rows find no file already at their names.
        for (const auto& [path, body] : files) {
            std::filesystem::remove(save_ + path);
        }
    }
}

// The size request of this search told each picture's length and
// validators: the pass hands them to the bar, which asks with one GET.
TEST_F(ParallelDownloadTest, RowsWhoseSizeRequestAnsweredCostOneGetEach) {
    const auto files = Files("known", 3);
    for (const char* parallel : {"1", "3"}) {
        SCOPED_TRACE(std::string("Parallel ") + parallel);
        settings_.WriteString(Settings::kSection, Settings::kParallel, parallel);
        test::CountingServer server(files, 20ms);
        // Listed with what their size request learned, as a search lists them.
        for (const auto& [path, body] : files) {
            PictureRow row;
            row.id = std::to_string(rows_.Count() + 1);
            row.url = server.Url(path);
            row.sizeText = std::to_string(body.size());
            row.savePath = save_ + path;
            // Only the address and length are filled in; that is enough for the bar to skip the
            // HEAD.
            korvel::downloadbar::FileProvenance remote;
            remote.url = row.url;
            remote.totalLength = static_cast<std::int64_t>(body.size());
            row.remote = remote;
            rows_.Add(row);
        }
        ASSERT_EQ(RunPass(), PassOutcome::Completed);
        ExpectSaved(files);
        auto requests = server.Requests();
        // Sorted because with "3" the GETs arrive in any order; only that each file got one GET
        // and no HEAD matters.
        std::sort(requests.begin(), requests.end());
        std::vector<std::string> expected;
        for (const auto& [path, body] : files) {
            expected.push_back("GET " + path);
        }
        EXPECT_EQ(requests, expected);
        rows_.Clear();
        for (const auto& [path, body] : files) {
            std::filesystem::remove(save_ + path);
        }
    }
}

TEST_F(ParallelDownloadTest, RowsAwaitingTheirSizeWaitForALaterPass) {
    const auto files = Files("w", 2);
    // One server serves both rounds; its zero delay keeps the passes short.
    test::CountingServer server(files, 0ms);
    for (const char* parallel : {"1", "4"}) {
        SCOPED_TRACE(std::string("Parallel ") + parallel);
        settings_.WriteString(Settings::kSection, Settings::kParallel, parallel);
        AddRows(server, files);
        const auto keys = rows_.Keys();
        // The second row is made to wait for its size; the pass must leave it alone.
        rows_.Update(keys[1], [](PictureRow& row) {
            row.sizeText.clear();
            row.awaitingSize = true;
        });
        ASSERT_EQ(RunPass(), PassOutcome::Completed);
        auto waiting = rows_.Get(keys[1]).value();
        EXPECT_EQ(waiting.state, RowState::rowPending);
        EXPECT_EQ(waiting.sizeText, "");  // not taken for a blank "0"
        EXPECT_FALSE(std::filesystem::exists(waiting.savePath));
        EXPECT_EQ(rows_.Get(keys[0])->state, RowState::rowDownloaded);

        // 2100 is the length of Files("w", 2)'s second body, 2000 + 100 * 1.
        rows_.Update(keys[1], [](PictureRow& row) {
            row.sizeText = "2100";
            row.awaitingSize = false;
        });
        ASSERT_EQ(RunPass(), PassOutcome::Completed);
        // Also checks that the first file, saved in the first pass, was left intact by the second.
        ExpectSaved(files);
        rows_.Clear();
        for (const auto& [path, body] : files) {
            std::filesystem::remove(save_ + path);
        }
    }
}

TEST_F(ParallelDownloadTest, TwoRowsIntoOneFileNeverRunAtOnce) {
    settings_.WriteString(Settings::kSection, Settings::kParallel, "4");
    const std::string body = Pattern(3000, 5);
    test::CountingServer server({{"/a.jpg", body}, {"/b.jpg", body}}, 200ms);
    // "/a.jpg" and "//a.jpg" name the same file; the doubled spelling fetches "/b.jpg", whose body
    // is the same, so the file is right whichever row writes last.
    for (const char* spelling : {"/a.jpg", "//a.jpg"}) {
        PictureRow row;
        row.url = server.Url(spelling[1] == '/' ? "/b.jpg" : "/a.jpg");
        row.sizeText = "3000";
        row.savePath = save_ + spelling;  // one file, spelt two ways
        rows_.Add(row);
    }
    ASSERT_EQ(RunPass(), PassOutcome::Completed);
    // With "4" allowed and 200ms per request, a peak of one shows the two rows never overlapped.
    EXPECT_EQ(server.Peak(), 1);
    EXPECT_EQ(test::ReadFile(save_ + "/a.jpg"), body);
}

// Files that took the row's name after it was listed: one put there by hand
// (no record), one Korvel wrote for another address, a folder. Each stays as
// it was; the row moves to the first free name and keeps its record.
TEST_F(ParallelDownloadTest, AFileOfAnotherAddressStaysAndTheRowTakesAFreeName) {
    const std::string body = Pattern(3000, 5);
    test::CountingServer server({{"/a.jpg", body}}, 0ms);
    test::WriteFile(save_ + "/a.jpg", "by hand");
    test::WriteFile(save_ + "/a(2).jpg", "for another");
    // A record for "/b.jpg" with length 11, the length of "for another", so this file belongs to
    // another address.
    ASSERT_EQ(korvel::downloadbar::WriteProvenance(save_ + "/a(2).jpg",
                                                   {server.Url("/b.jpg"), "", "", 11}),
              "");
    std::filesystem::create_directory(save_ + "/a(3).jpg");
    PictureRow row;
    row.url = server.Url("/a.jpg");
    row.sizeText = "3000";
    row.savePath = save_ + "/a.jpg";
    const auto key = rows_.Add(row);
    ASSERT_EQ(RunPass(), PassOutcome::Completed);
    EXPECT_EQ(test::ReadFile(save_ + "/a.jpg"), "by hand");
    EXPECT_EQ(test::ReadFile(save_ + "/a(2).jpg"), "for another");
    EXPECT_TRUE(std::filesystem::is_directory(save_ + "/a(3).jpg"));
    const auto done = rows_.Get(key);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, RowState::rowDownloaded) << done->reason;
    // a(2) is held by another address's file and a(3) by a folder, so a(4) is the first free name.
    EXPECT_EQ(done->savePath, save_ + "/a(4).jpg");
    EXPECT_EQ(test::ReadFile(done->savePath), body);
    ASSERT_TRUE(done->provenance);
    EXPECT_EQ(done->provenance->url, row.url);
    EXPECT_EQ(done->provenance->totalLength, 3000);
}

TEST_F(ParallelDownloadTest, ClosingStopsEveryTransferAndKeepsTheParts) {
    settings_.WriteString(Settings::kSection, Settings::kParallel, "3");
    // 200000 bytes sent 4000 at a time every 20ms, 50 chunks, about a second per body.
    const std::string body = Pattern(200000, 9);
    test::ScriptedServer server([&](const test::Request& request) {
        if (request.method == "HEAD") {
            return test::Reply::Http(200, {{"Content-Length", "200000"}}, "", false);
        }
        // A 206 whose range covers the whole body.
        auto reply = test::Reply::Http(206, {{"Content-Range", "bytes 0-199999/200000"}}, body);
        reply.chunkSize = 4000;
        reply.chunkDelay = 20ms;
        return reply;
    });
    for (int i = 0; i < 4; ++i) {
        PictureRow row;
        row.url = server.Url("/big" + std::to_string(i) + ".jpg");
        row.sizeText = "200000";
        row.savePath = save_ + "/big" + std::to_string(i) + ".jpg";
        rows_.Add(row);
    }
    // Three transfers under way (a HEAD and a GET each), the fourth row
    // waiting for one of them; then a little of each body.
    ASSERT_TRUE(runner_.StartPass());
    // Six requests are the HEAD and GET of the first three rows.
    ASSERT_TRUE(server.WaitForRequests(6, 10s));
    // Another 200ms of dispatching lets about ten chunks of each body reach the disk.
    dispatcher_.RunUntil([] { return false; }, 200ms);
    const auto start = std::chrono::steady_clock::now();
    runner_.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(runner_.PassRunning());
    dispatcher_.ProcessPending();
    const auto rows = rows_.Snapshot();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].url);
        EXPECT_EQ(rows[i].state, RowState::rowPending);  // stopped, not failed
        // Rows come back in list order, so only the first three started.
        const bool started = i < 3;
        ASSERT_EQ(std::filesystem::exists(rows[i].savePath), started);
        if (started) {
            const std::string part = test::ReadFile(rows[i].savePath);
            EXPECT_GT(part.size(), 0u);
            EXPECT_LT(part.size(), body.size());
            // A stopped file holds a leading part of the body, never other bytes.
            EXPECT_EQ(part, body.substr(0, part.size()));
        }
    }
    // The fourth row never sent a request.
    EXPECT_EQ(server.RequestCount(), 6u);
    server.Stop();
}

TEST(DownloadHostTest, NamesTheServerOfAnAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://Example.COM/a.jpg", "example.com"},
        {"http://127.0.0.1:8080/x/a.jpg?q=1", "127.0.0.1:8080"},
        {"https://user:pw@host.test:443/a.jpg", "host.test:443"},
        {"http://host.test?x=/y", "host.test"},
        {"host.test/a.jpg", "host.test"},
    };
    // The host is lower-cased and keeps its port; user info, path and query are dropped, the host
    // ends at '?', and an address with no scheme still yields it.
    for (const auto& [url, host] : cases) {
        EXPECT_EQ(DownloadHost(url), host) << url;
    }
}

namespace {

struct RecordingView : GaugeView {
    // Records only the fore colour of each state the view is handed.
    void GaugeChanged(const GaugeState& state) override { shown.push_back(state.foreColor); }
    std::vector<korvel::downloadbar::TColor> shown;
};

}  // namespace

// Each bar's gauge is told apart here by its fore colour.
TEST(ParallelBarsTest, TheGaugeFollowsTheNewestTransfer) {
    ParallelBars bars;
    RecordingView view;
    bars.SetView(&view);
    bars.Began(0, "http://h/a.jpg");
    bars.Bar(0).SetForeColor(10);
    bars.Began(1, "http://h/b.jpg");
    bars.Bar(0).SetForeColor(11);  // no longer the newest: not shown
    bars.Bar(1).SetForeColor(20);
    EXPECT_EQ(bars.ShownUrl(), "http://h/b.jpg");
    bars.Began(2, "http://h/c.jpg");
    bars.Ended(1);  // not shown: nothing changes
    EXPECT_EQ(bars.ShownUrl(), "http://h/c.jpg");
    bars.Ended(2);  // the newest still running takes over, with its last state
    EXPECT_EQ(bars.ShownUrl(), "http://h/a.jpg");
    bars.Ended(0);
    EXPECT_EQ(bars.ShownUrl(), "");
    // Began and Ended record nothing by themselves: 10 and 20 come from the shown bar's colour
    // changes, and 11 arrives when bar 0 takes over at Ended(2) with its last state.
    EXPECT_EQ(view.shown, (std::vector<korvel::downloadbar::TColor>{10, 20, 11}));
}

TEST(ParallelSettingTest, ReadsAsACountFromOneToTheMaximum) {
    const std::pair<const char*, int> cases[] = {
        {"", 1},  {"abc", 1},   {"0", 1},   {"-3", 1},  {"1", 1},
        {"6", 6}, {"0x10", 16}, {"16", 16}, {"17", 16}, {"999999", 16},
    };
    MemorySettings settings;
    // With no value written, the count is one.
    EXPECT_EQ(settings.ParallelDownloads(), 1);  // missing
    for (const auto& [text, count] : cases) {
        settings.WriteString(Settings::kSection, Settings::kParallel, text);
        EXPECT_EQ(settings.ParallelDownloads(), count) << '"' << text << '"';
    }
}
