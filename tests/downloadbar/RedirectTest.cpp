// Pictures whose address redirects: the bar follows 301, 302, 303, 307 and
// 308 (relative or whole Locations, to another server) up to 10 times,
// fails a loop or an eleventh redirect with its reason, keeps the user's
// credentials for the first server, and records where the file came from
// so that a later run continues only that file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "platform/CrawlPolicy.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using namespace std::chrono_literals;

const std::string kPicture = Pattern(7000, 3);

// A redirect to `location`, with a short body as servers send one.
Reply Redirect(int status, const std::string& location) {
    return Reply::Http(status, {{"Location", location}, {"Content-Type", "text/html"}},
                       "<a href=\"" + location + "\">moved</a>");
}

// The picture itself: a HEAD gets its head, a GET its bytes.
Reply PictureFor(const Request& request) {
    if (request.method == "HEAD") {
        return Reply::Http(200,
                           {{"Content-Length", std::to_string(kPicture.size())},
                            {"ETag", "\"p1\""},
                            {"Content-Type", "image/jpeg"}},
                           "", false);
    }
    return Reply::Http(200, {{"ETag", "\"p1\""}, {"Content-Type", "image/jpeg"}}, kPicture);
}

class RedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-redirect");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }
    bool Fetch(const std::string& url) {
        return bar_.HttpDownLoad(url, Local(), 80, false, "", 8080, "", "");
    }

    TDownBar bar_;
    std::string folder_;
};

// The paths a server was asked for, in order, with the method.
std::vector<std::string> Asked(const ScriptedServer& server) {
    std::vector<std::string> asked;
    for (const Request& request : server.Requests()) {
        asked.push_back(request.method + " " + request.target);
    }
    return asked;
}

struct ChainCase {
    const char* name;
    friend void PrintTo(const ChainCase& value, std::ostream* out) { *out << value.name; }
    int status;
    const char* location;  // from /dir/photo.jpg; "{base}" is the server's http://host:port
    const char* finalPath;
};

class RedirectChain : public RedirectTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(RedirectChain, SavesTheFinalPictureUnderTheRowsName) {
    const ChainCase& c = GetParam();
    ScriptedServer server;
    std::string location = c.location;
    if (const std::size_t at = location.find("{base}"); at != std::string::npos) {
        location.replace(at, 6, server.BaseUrl());
    }
    server.SetHandler([&](const Request& request) {
        if (request.target == "/dir/photo.jpg") {
            return Redirect(c.status, location);
        }
        if (request.target == c.finalPath) {
            return PictureFor(request);
        }
        return Reply::Http(404, {}, "missing");
    });
    ASSERT_TRUE(Fetch(server.Url("/dir/photo.jpg"))) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == kPicture);
    // The HEAD follows the chain once; the GET goes straight to its end.
    const std::vector<std::string> expected = {"HEAD /dir/photo.jpg",
                                               std::string("HEAD ") + c.finalPath,
                                               std::string("GET ") + c.finalPath};
    EXPECT_EQ(Asked(server), expected);
    const auto record = downloadbar::ReadProvenance(Local());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->url, server.Url("/dir/photo.jpg"));
    EXPECT_EQ(record->finalUrl, server.Url(c.finalPath));
    EXPECT_EQ(record->etag, "\"p1\"");
    EXPECT_EQ(record->totalLength, static_cast<std::int64_t>(kPicture.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectChain,
    ::testing::Values(ChainCase{"MovedRelative", 301, "big/photo.jpg", "/dir/big/photo.jpg"},
                      ChainCase{"FoundUpOneFolder", 302, "../img/p.jpg", "/img/p.jpg"},
                      ChainCase{"SeeOtherFromTheRoot", 303, "/img/p.jpg", "/img/p.jpg"},
                      ChainCase{"TemporaryWhole", 307, "{base}/cdn/p.jpg", "/cdn/p.jpg"},
                      ChainCase{"PermanentWithQuery", 308, "/image.php?id=7", "/image.php?id=7"},
                      ChainCase{"FragmentLeftOut", 302, "/img/p.jpg#top", "/img/p.jpg"}));

// Ten redirects are followed; the eleventh and a loop fail the row with
// their reason, leaving no file.
struct LimitCase {
    const char* name;
    friend void PrintTo(const LimitCase& value, std::ostream* out) { *out << value.name; }
    int hops;       // /r0 leads to /r1 ... to /rN, the picture
    bool loopBack;  // /rN leads back to /r1 instead
    bool result;
    const char* reason;
};

class RedirectLimit : public RedirectTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RedirectLimit, TenAreFollowedAndNoMore) {
    const LimitCase& c = GetParam();
    ScriptedServer server([&](const Request& request) {
        const int step = std::stoi(request.target.substr(2));
        if (step < c.hops) {
            return Redirect(302, "/r" + std::to_string(step + 1));
        }
        if (c.loopBack) {
            return Redirect(302, "/r1");
        }
        return PictureFor(request);
    });
    EXPECT_EQ(Fetch(server.Url("/r0")), c.result) << bar_.LastError();
    EXPECT_NE(bar_.LastError().find(c.reason), std::string::npos) << bar_.LastError();
    if (c.result) {
        EXPECT_TRUE(ReadFile(Local()) == kPicture);
    } else {
        EXPECT_FALSE(std::filesystem::exists(Local()));
        // The chain was given up where it was seen to fail, not asked round again.
        EXPECT_LE(server.RequestCount(), 11u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectLimit,
    ::testing::Values(LimitCase{"TenHops", 10, false, true, ""},
                      LimitCase{"ElevenHops", 11, false, false, "more than 10 redirects"},
                      LimitCase{"LoopOfThree", 3, true, false, "loop, back to"},
                      LimitCase{"ToItself", 0, true, false, "loop, back to"}));

TEST_F(RedirectTest, ALocationThatIsNoWebAddressFailsTheRow) {
    ScriptedServer server([](const Request&) { return Redirect(302, "ftp://127.0.0.1/p.jpg"); });
    EXPECT_FALSE(Fetch(server.Url("/p.jpg")));
    EXPECT_NE(bar_.LastError().find("\"ftp://127.0.0.1/p.jpg\", which is no http or https"),
              std::string::npos)
        << bar_.LastError();
    EXPECT_FALSE(std::filesystem::exists(Local()));
}

TEST_F(RedirectTest, ARedirectToAMissingPictureNamesBothAddresses) {
    ScriptedServer server([](const Request& request) {
        if (request.target == "/p.jpg") {
            return Redirect(301, "/gone.jpg");
        }
        return Reply::Http(404, {}, "missing");
    });
    EXPECT_FALSE(Fetch(server.Url("/p.jpg")));
    EXPECT_NE(
        bar_.LastError().find(server.Url("/p.jpg") + " (redirected to " + server.Url("/gone.jpg") +
                              "): the server answered with "
                              "status 404"),
        std::string::npos)
        << bar_.LastError();
}

// The user's credentials and Authorization header are for the server they
// were given for: a picture that moves to another server is asked there
// without them, and a cookie goes only to the server that set it.
TEST_F(RedirectTest, CredentialsAndCookiesStayWithTheirServer) {
    ScriptedServer other;
    ScriptedServer first;
    const std::string expected = "Basic am9lOnMzY3JldA==";  // joe:s3cret
    first.SetHandler([&](const Request& request) {
        if (request.target == "/final.jpg") {
            return PictureFor(request);
        }
        if (request.Header("Authorization") != expected) {
            return Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"p\""}}, "login");
        }
        // Another host: cookies of 127.0.0.1 are not for it.
        Reply moved =
            Redirect(302, "http://localhost:" + std::to_string(other.Port()) + "/elsewhere.jpg");
        moved.bytes.insert(moved.bytes.find("\r\n") + 2, "Set-Cookie: session=first; Path=/\r\n");
        return moved;
    });
    other.SetHandler([&](const Request&) { return Redirect(302, first.Url("/final.jpg")); });
    auto settings = bar_.Settings();
    settings.Context.headers = {"Authorization: Bearer first-only", "X-Kept: yes"};
    settings.Context.policy =
        std::make_shared<platform::CrawlPolicy>(platform::CrawlPolicyOptions{});
    bar_.SetSettings(settings);
    // The header line asks before the login: the server wants Basic, so it
    // answers 401 and the address's own credentials follow.
    const std::string address =
        "http://joe:s3cret@127.0.0.1:" + std::to_string(first.Port()) + "/pics/photo.jpg";
    ASSERT_TRUE(Fetch(address)) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == kPicture);
    ASSERT_FALSE(other.Requests().empty());
    for (const Request& request : other.Requests()) {
        EXPECT_FALSE(request.HasHeader("Authorization")) << request.raw;
        EXPECT_FALSE(request.HasHeader("Cookie")) << request.raw;
        EXPECT_EQ(request.Header("X-Kept"), "yes") << "the other header lines still go";
    }
    bool sawBasic = false;
    for (const Request& request : first.Requests()) {
        sawBasic = sawBasic || request.Header("Authorization") == expected;
        if (request.target == "/final.jpg") {
            EXPECT_EQ(request.Header("Cookie"), "session=first") << request.raw;
        }
    }
    EXPECT_TRUE(sawBasic);
    EXPECT_EQ(bar_.LastError().find("s3cret"), std::string::npos);
    const auto record = downloadbar::ReadProvenance(Local());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->url, first.Url("/pics/photo.jpg")) << "no credentials in the record";
    EXPECT_EQ(record->finalUrl, first.Url("/final.jpg"));
}

// A part recorded with the file its redirects led to is continued only
// when they still lead there; else it is that other file's and starts over.
struct MovedPartCase {
    const char* name;
    friend void PrintTo(const MovedPartCase& value, std::ostream* out) { *out << value.name; }
    const char* recordedFinal;  // the part's record: where the redirects led
    long long expectedStart;    // the Range of the GET
};

class MovedPart : public RedirectTest, public ::testing::WithParamInterface<MovedPartCase> {};

TEST_P(MovedPart, IsContinuedOnlyFromTheSameFile) {
    const MovedPartCase& c = GetParam();
    ScriptedServer server([](const Request& request) {
        if (request.target == "/p.jpg") {
            return Redirect(302, "/v2/p.jpg");
        }
        if (request.method == "HEAD") {
            return PictureFor(request);
        }
        const long long from = request.RangeStart() < 0 ? 0 : request.RangeStart();
        if (from == 0) {
            return PictureFor(request);
        }
        return RangeAnswer(kPicture.substr(static_cast<std::size_t>(from)), from,
                           static_cast<std::int64_t>(kPicture.size()));
    });
    const std::size_t held = 3000;
    WriteFile(Local(), kPicture.substr(0, held));
    downloadbar::FileProvenance record;
    record.url = server.Url("/p.jpg");
    record.etag = "\"p1\"";
    record.totalLength = static_cast<std::int64_t>(kPicture.size());
    record.finalUrl = server.Url(c.recordedFinal);
    ASSERT_EQ(downloadbar::WriteProvenance(Local(), record), "");
    ASSERT_TRUE(Fetch(server.Url("/p.jpg"))) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == kPicture);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().target, "/v2/p.jpg");
    EXPECT_EQ(std::max(requests.back().RangeStart(), 0LL), c.expectedStart);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedPart,
                         ::testing::Values(MovedPartCase{"SameFile", "/v2/p.jpg", 3000},
                                           MovedPartCase{"RedirectMovedOn", "/v1/p.jpg", 0}));

}  // namespace
}  // namespace korvel::test
