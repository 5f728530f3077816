// A part that Korvel wrote for an address (its record says so) and that the
// server cannot continue is fetched again from its start, so that the row
// can finish; a file Korvel did not write is left as it is. A part without
// validators is continued only when the search allows it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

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

constexpr std::size_t kSize = 10000;

enum class Held { Part, OneByteLonger };

struct OwnPartCase {
    const char* name;
    friend void PrintTo(const OwnPartCase& value, std::ostream* out) { *out << value.name; }
    bool recorded;                 // the file's record names this address
    const char* etag;              // the server's (and the record's) ETag, "" for none
    bool serverIgnoresRange;       // every GET answered with the whole file
    bool resumeWithoutValidators;  // the search's setting
    Held held;
    bool result;
    const char* range;   // the Range of the last GET
    const char* reason;  // part of the failure, "" for a success
};

class OwnPart : public ::testing::TestWithParam<OwnPartCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-own-part");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    TDownBar bar_;
    std::string folder_;
};

TEST_P(OwnPart, IsFetchedAgainWhenItCannotBeContinued) {
    const OwnPartCase& c = GetParam();
    const std::string picture = Pattern(kSize, 5);
    const std::string size = std::to_string(kSize);
    ScriptedServer server([&](const Request& request) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (*c.etag != '\0') {
            headers.push_back({"ETag", c.etag});
        }
        if (request.method == "HEAD") {
            headers.push_back({"Content-Length", size});
            return Reply::Http(200, headers, "", false);
        }
        const std::size_t from = std::stoul(request.Header("RANGE").substr(6));
        if (c.serverIgnoresRange || from == 0) {
            return Reply::Http(200, headers, picture);
        }
        if (from >= kSize) {
            headers.push_back({"Content-Range", "bytes */" + size});
            return Reply::Http(416, headers, "");
        }
        headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                std::to_string(kSize - 1) + "/" + size});
        return Reply::Http(206, headers, picture.substr(from));
    });
    const std::string url = server.Url("/pics/photo.jpg");
    const std::string before =
        c.held == Held::Part ? picture.substr(0, 4000) : picture + std::string(1, 'x');
    WriteFile(Local(), before);
    if (c.recorded) {
        ASSERT_EQ(downloadbar::WriteProvenance(Local(), {url, c.etag, "", kSize}), "");
    }
    platform::CrawlPolicyOptions options;
    options.resumeWithoutValidators = c.resumeWithoutValidators;
    platform::RequestContext context = downloadbar::TDownBarSettings::OwnContext();
    context.policy = std::make_shared<platform::CrawlPolicy>(options);
    bar_.SetRequestContext(context);
    bar_.SetHttpServerFileName(url);
    bar_.SetLocalFileName(Local());

    EXPECT_EQ(bar_.HttpIsDownLoad(), c.result) << bar_.LastError();
    EXPECT_NE(bar_.LastError().find(c.reason), std::string::npos) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == (c.result ? picture : before));
    EXPECT_EQ(server.Requests().back().Header("RANGE"), c.range);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnPart,
    ::testing::Values(
        // A server that ignores Range, a part without validators.
        OwnPartCase{"OwnPartServerIgnoresRange", true, "", true, true, Held::Part, true,
                    "bytes=4000-", ""},
        OwnPartCase{"OwnPartServerIgnoresRangeFetchedAtOnce", true, "", true, false, Held::Part,
                    true, "bytes=0-", ""},
        OwnPartCase{"ForeignPartServerIgnoresRange", false, "", true, false, Held::Part, false,
                    "bytes=4000-", "the server does not resume downloads"},
        // A file one byte longer than the server's copy.
        OwnPartCase{"OwnFileOneByteLonger", true, "\"v1\"", false, false, Held::OneByteLonger, true,
                    "bytes=0-", ""},
        OwnPartCase{"OwnFileOneByteLongerWithoutValidators", true, "", false, false,
                    Held::OneByteLonger, true, "bytes=0-", ""},
        OwnPartCase{"ForeignFileOneByteLonger", false, "\"v1\"", false, false, Held::OneByteLonger,
                    false, "bytes=10001-", "more than the 10000"},
        // A part without validators is continued only when the search allows it.
        OwnPartCase{"UnvalidatedPartContinuedWhenAllowed", true, "", false, true, Held::Part, true,
                    "bytes=4000-", ""},
        OwnPartCase{"UnvalidatedPartFetchedAgainByDefault", true, "", false, false, Held::Part,
                    true, "bytes=0-", ""},
        OwnPartCase{"ValidatedPartContinued", true, "\"v1\"", false, false, Held::Part, true,
                    "bytes=4000-", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace korvel::test
