// A saved picture keeps the server's Last-Modified time, unless the search
// says not to; a date that cannot be read leaves the time of the download.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>

#include "downloadbar/TDownBar.h"
#include "platform/CrawlPolicy.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

struct TimeCase {
    const char* name;
    friend void PrintTo(const TimeCase& value, std::ostream* out) { *out << value.name; }
    const char* lastModified;  // "" for none
    bool serverTimestamps;
    std::time_t expected;  // the file's modification time; 0: the time of the download
};

class ServerTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ServerTime, IsTheSavedFilesTime) {
    const TimeCase& c = GetParam();
    const std::string folder = MakeTempDir("korvel-time");
    const std::string local = folder + "/photo.jpg";
    const std::string picture = Pattern(3000, 2);
    ScriptedServer server([&](const Request& request) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (*c.lastModified != '\0') {
            headers.push_back({"Last-Modified", c.lastModified});
        }
        if (request.method == "HEAD") {
            headers.push_back({"Content-Length", std::to_string(picture.size())});
            return Reply::Http(200, headers, "", false);
        }
        return Reply::Http(200, headers, picture);
    });
    downloadbar::TDownBar bar;
    bar.SetReadTimeout(2s);
    platform::CrawlPolicyOptions options;
    options.serverTimestamps = c.serverTimestamps;
    auto settings = bar.Settings();
    settings.Context.policy = std::make_shared<platform::CrawlPolicy>(options);
    bar.SetSettings(settings);
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(bar.HttpDownLoad(server.Url("/photo.jpg"), local, 80, false, "", 8080, "", ""))
        << bar.LastError();
    struct stat info {};
    ASSERT_EQ(::stat(local.c_str(), &info), 0);
    if (c.expected != 0) {
        EXPECT_EQ(info.st_mtime, c.expected);
    } else {
        EXPECT_GE(info.st_mtime, before - 1);
    }
    EXPECT_TRUE(ReadFile(local) == picture);
    RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerTime,
    ::testing::Values(TimeCase{"ServerDate", "Wed, 21 Oct 2015 07:28:00 GMT", true, 1445412480},
                      TimeCase{"OldFormDate", "Wednesday, 21-Oct-15 07:28:00 GMT", true,
                               1445412480},
                      TimeCase{"TurnedOff", "Wed, 21 Oct 2015 07:28:00 GMT", false, 0},
                      TimeCase{"NoDate", "", true, 0},
                      TimeCase{"UnreadableDate", "sometime last week", true, 0}));

}  // namespace
}  // namespace korvel::test
