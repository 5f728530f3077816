// File names taken from URLs: whatever a link's last segment holds, a
// picture is saved only as a plain file directly inside the save folder, or
// its row fails with a reason. Nothing outside the folder is ever written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/downloads/DownloadPass.h"
#include "core/rows/PictureRows.h"
#include "core/search/SearchFlow.h"
#include "core/search/SizeRequest.h"
#include "core/settings/MemorySettings.h"
#include "downloadbar/TDownBar.h"
#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::core {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kPicture = "PICTURE";

struct NameCase {
    std::string path;      // the link's path on the server
    std::string typeText;  // the type box text
    bool saved;            // true: downloaded into the folder; false: the row failed
    char hrefOrSrc = ' ';  // 'S': in a picture's place, its type asked by HEAD
};

// Every entry of a folder tree with its kind and content, to see that
// nothing changed.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto status = fs::symlink_status(entry.path());
        std::string what = fs::is_symlink(status)     ? "link " + fs::read_symlink(entry).string()
                           : fs::is_directory(status) ? "dir"
                           : fs::is_fifo(status)      ? "fifo"
                                                      : "file " + test::ReadFile(entry.path());
        entries[entry.path().string()] = what;
    }
    return entries;
}

class SafeFiles : public ::testing::Test {
protected:
    SafeFiles()
        : root_(test::MakeTempDir("korvel-safe")),
          save_(root_ + "/save"),
          outside_(root_ + "/outside"),
          server_([](const test::Request& request) {
              if (request.method == "HEAD") {
                  return test::Reply::Http(
                      200, {{"Content-Length", "7"}, {"Content-Type", "image/jpeg"}}, "", false);
              }
              // Resumes from the byte asked for, as a real server does.
              const std::string range = request.Header("Range");
              const std::size_t from =
                  range.rfind("bytes=", 0) == 0 ? std::stoul(range.substr(6)) : 0;
              if (from == 0 || from >= kPicture.size()) {
                  return test::Reply::Http(200, {{"Content-Type", "image/jpeg"}}, kPicture);
              }
              return test::Reply::Http(
                  206, {{"Content-Range", "bytes " + std::to_string(from) + "-6/7"}},
                  kPicture.substr(from));
          }) {
        fs::create_directories(save_);
        fs::create_directories(outside_);
        test::WriteFile(outside_ + "/victim.jpg", "keep");
        // Things in the save folder that are not plain files.
        ::mkfifo((save_ + "/fifo.jpg").c_str(), 0644);
        fs::create_directory(save_ + "/dir.jpg");
        fs::create_symlink(outside_ + "/victim.jpg", save_ + "/link.jpg");
        settings_.WriteString(Settings::kSection, Settings::kSaveDirectory, save_);
        settings_.WriteString(Settings::kSection, Settings::kImgSize, "0");
        scan_.SetFileOfResults("");
    }
    ~SafeFiles() override { test::RemoveTree(root_); }

    // Runs a download pass over the rows on a thread of its own; false when
    // it did not end in time (a FIFO is then opened for reading, so that a
    // writer blocked on it is let go).
    bool RunPass() {
        downloadbar::TDownBar bar;
        bar.SetReadTimeout(2s);
        DownloadPass pass(rows_, settings_, bar, [] { return false; });
        auto done = std::async(std::launch::async, [&pass] { return pass.Run(); });
        if (done.wait_for(20s) == std::future_status::ready) {
            return true;
        }
        const int reader = ::open((save_ + "/fifo.jpg").c_str(), O_RDONLY | O_NONBLOCK);
        done.wait();
        ::close(reader);
        return false;
    }

    std::string root_, save_, outside_;
    test::ScriptedServer server_;
    platform::Dispatcher dispatcher_;
    scanner::THttpScan scan_{dispatcher_, [](const std::string&) {}};
    MemorySettings settings_;
    SizeRequest sizes_;
    PictureRows rows_{dispatcher_};
    SearchFlow flow_{scan_, settings_, sizes_, rows_};
};

TEST_F(SafeFiles, PicturesLandAsPlainFilesInTheSaveFolderOrFailWithAReason) {
    const std::vector<NameCase> cases = {
        {"/pics/plain.jpg", "jpg", true},
        {"/pics/%2e%2e%2f%2e%2e%2foutside%2fencoded.jpg", "jpg", true},
        {"/pics/view.jpg?a=/../../outside/query.jpg", "jpg", true},
        {"/pics/.jpg", "jpg", true},
        {"/pics/bell\x7f.jpg", "jpg", false},
        {"/pics/line\nfeed.jpg", "jpg", false},
        {"/pics/escape\x1b[2J.jpg", "jpg", false},
        {"/pics/" + std::string(300, 'a') + ".jpg", "jpg", false},
        // A FIFO, a folder and a link hold these names: they stay as they
        // are, and the rows are saved under the next free names.
        {"/pics/fifo.jpg", "jpg", true},
        {"/pics/dir.jpg", "jpg", true},
        {"/pics/link.jpg", "jpg", true},
        // No type names these; as pictures without an extension they get
        // a row, and it fails.
        {"/pics/.", "jpg", false, 'S'},
        {"/pics/..", "jpg", false, 'S'},
    };
    const auto outsideBefore = Tree(outside_);
    for (const NameCase& c : cases) {
        flow_.SetTypeText(c.typeText);
        flow_.LinkFound(server_.Url(c.path), c.hrefOrSrc);
    }
    // Size answers may arrive later, on the main thread; each completes its
    // row's save path.
    ASSERT_TRUE(dispatcher_.RunUntil(
        [this, &cases] {
            if (rows_.Count() != cases.size()) {
                return false;  // a picture without an extension comes with its answer
            }
            for (const PictureRow& row : rows_.Snapshot()) {
                if (row.savePath.empty()) {
                    return false;
                }
            }
            return true;
        },
        10s));
    ASSERT_EQ(rows_.Count(), cases.size());

    EXPECT_TRUE(RunPass()) << "the download pass hung";

    std::set<std::string> saved;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PictureRow row = *rows_.At(i);
        SCOPED_TRACE(cases[i].path);
        if (cases[i].saved) {
            ASSERT_EQ(row.state, RowState::rowDownloaded) << row.reason;
            EXPECT_EQ(fs::path(row.savePath).parent_path(), fs::path(save_));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(row.savePath)));
            EXPECT_EQ(test::ReadFile(row.savePath), kPicture);
            saved.insert(row.savePath);
        } else {
            EXPECT_EQ(row.state, RowState::rowFailed);
            EXPECT_FALSE(row.reason.empty());
        }
    }
    // Outside the folder nothing changed; inside it only the saved pictures
    // are new, and the FIFO, folder and link are what they were.
    EXPECT_EQ(Tree(outside_), outsideBefore);
    auto inside = Tree(save_);
    EXPECT_EQ(inside[save_ + "/fifo.jpg"], "fifo");
    EXPECT_EQ(inside[save_ + "/dir.jpg"], "dir");
    EXPECT_EQ(inside[save_ + "/link.jpg"], "link " + outside_ + "/victim.jpg");
    for (const char* other : {"/fifo.jpg", "/dir.jpg", "/link.jpg"}) {
        inside.erase(save_ + other);
    }
    std::set<std::string> written;
    for (const auto& [path, what] : inside) {
        written.insert(path);
    }
    EXPECT_EQ(written, saved);
    EXPECT_EQ(fs::directory_iterator(root_) == fs::directory_iterator(), false);
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(root_)) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"outside", "save"}));
}

}  // namespace
}  // namespace korvel::core
