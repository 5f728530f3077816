// A picture whose size request in this search told its length and
// validators (the row's remote record) costs one GET: no HEAD, straight to
// where its redirects ended, with Range and If-Range when a part is there.
// A changed picture is still never spliced.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::FileProvenance;
using downloadbar::TDownBar;
using namespace std::chrono_literals;

const std::string kPicture = Pattern(12000, 5);
const std::string kChanged = Pattern(12000, 6);

struct RemoteCase {
    const char* name;
    friend void PrintTo(const RemoteCase& value, std::ostream* out) { *out << value.name; }
    bool remote;            // the size request's record is given
    const char* at;         // where it says the picture is ("" for the row's address)
    std::size_t held;       // bytes of a part already there, recorded with ETag "v1"
    const char* serverTag;  // the ETag the server has now
    std::size_t requests;   // what the server is asked in all
    long long rangeStart;   // the Range of the last GET (-1: none)
    const char* ifRange;    // its If-Range
};

class OneRequest : public ::testing::TestWithParam<RemoteCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-one");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    TDownBar bar_;
    std::string folder_;
};

TEST_P(OneRequest, ANewPictureCostsOneGet) {
    const RemoteCase& c = GetParam();
    const bool changed = std::string(c.serverTag) != "\"v1\"";
    const std::string& now = changed ? kChanged : kPicture;
    ScriptedServer server([&](const Request& request) {
        if (request.target == "/row.jpg" && *c.at != '\0') {
            return Reply::Http(302, {{"Location", c.at}}, "");
        }
        const std::vector<std::pair<std::string, std::string>> tag = {{"ETag", c.serverTag}};
        if (request.method == "HEAD") {
            return Reply::Http(
                200, {{"ETag", c.serverTag}, {"Content-Length", std::to_string(now.size())}}, "",
                false);
        }
        const long long from = request.RangeStart();
        // If-Range as servers read it: another version is sent whole.
        if (from > 0 && request.Header("If-Range") == c.serverTag) {
            return RangeAnswer(now.substr(static_cast<std::size_t>(from)), from,
                               static_cast<std::int64_t>(now.size()));
        }
        return Reply::Http(200, tag, now);
    });
    const std::string address = server.Url("/row.jpg");
    if (c.held > 0) {
        WriteFile(Local(), kPicture.substr(0, c.held));
        FileProvenance part;
        part.url = address;
        part.etag = "\"v1\"";
        part.totalLength = static_cast<std::int64_t>(kPicture.size());
        if (*c.at != '\0') {
            part.finalUrl = server.Url(c.at);
        }
        ASSERT_EQ(downloadbar::WriteProvenance(Local(), part), "");
    }
    if (c.remote) {
        FileProvenance remote;
        remote.url = *c.at != '\0' ? server.Url(c.at) : address;
        remote.etag = c.serverTag;
        remote.totalLength = static_cast<std::int64_t>(now.size());
        bar_.SetRemote(remote);
    }
    bar_.SetHttpServerFileName(address);
    bar_.SetLocalFileName(Local());
    ASSERT_TRUE(bar_.HttpIsDownLoad()) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == now) << "never a splice of two versions";
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), c.requests);
    if (c.remote) {
        for (const Request& request : requests) {
            EXPECT_EQ(request.method, "GET") << "no HEAD where the size request told";
            EXPECT_EQ(request.target, *c.at != '\0' ? std::string(c.at) : "/row.jpg");
        }
    }
    EXPECT_EQ(requests.back().RangeStart(), c.rangeStart);
    EXPECT_EQ(requests.back().Header("If-Range"), c.ifRange);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneRequest,
    ::testing::Values(
        RemoteCase{"NewPicture", true, "", 0, "\"v1\"", 1, 0, ""},
        RemoteCase{"NewPictureThatRedirects", true, "/cdn/p.jpg", 0, "\"v1\"", 1, 0, ""},
        RemoteCase{"PartOfTheSameVersion", true, "", 5000, "\"v1\"", 1, 5000, "\"v1\""},
        RemoteCase{"PartOfTheSameRedirectedFile", true, "/cdn/p.jpg", 5000, "\"v1\"", 1, 5000,
                   "\"v1\""},
        // The size request saw another version: the part goes, one GET from 0.
        RemoteCase{"PartOfAnOlderVersion", true, "", 5000, "\"v2\"", 1, 0, ""},
        // Nothing known (a single fetch, a job reopened): HEAD, then GET.
        RemoteCase{"NothingKnown", false, "", 0, "\"v1\"", 2, 0, ""},
        RemoteCase{"NothingKnownOfAPart", false, "", 5000, "\"v1\"", 2, 5000, "\"v1\""}));

// The size request told nothing of validators and the part's record names
// a version: the server's If-Range answer decides, and a changed picture
// comes whole.
TEST_F(OneRequest, AChangedPictureIsNotSplicedWithoutAHead) {
    ScriptedServer server([&](const Request& request) {
        EXPECT_EQ(request.method, "GET");
        if (request.Header("If-Range") == "\"v2\"" && request.RangeStart() > 0) {
            return RangeAnswer(kChanged.substr(4000), 4000,
                               static_cast<std::int64_t>(kChanged.size()));
        }
        return Reply::Http(200, {{"ETag", "\"v2\""}}, kChanged);
    });
    WriteFile(Local(), kPicture.substr(0, 4000));
    FileProvenance part;
    part.url = server.Url("/row.jpg");
    part.etag = "\"v1\"";
    part.totalLength = static_cast<std::int64_t>(kPicture.size());
    ASSERT_EQ(downloadbar::WriteProvenance(Local(), part), "");
    FileProvenance remote;
    remote.url = part.url;
    remote.totalLength = static_cast<std::int64_t>(kChanged.size());
    bar_.SetRemote(remote);
    ASSERT_TRUE(bar_.HttpDownLoad(part.url, Local(), 80, false, "", 8080, "", ""))
        << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == kChanged);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(downloadbar::ReadProvenance(Local())->etag, "\"v2\"");
}

}  // namespace
}  // namespace korvel::test
