// A file already whole, written by Korvel for this address, is done without
// a transfer when the server describes the same version (its length and
// the validators kept with the file), also when the server ignores ranges.
// Another version is fetched again, and so is Korvel's own file that cannot
// be told from another version on a server that ignores ranges (it would
// otherwise fail on every run).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSize = 20000;

enum class Outcome {
    Whole,      // done, no body read
    Refetched,  // the body is read and the file rewritten
};

struct WholeCase {
    const char* name;
    bool headRefused;        // HEAD answers 405: only the GET tells the version
    std::string recordETag;  // kept beside the local file
    std::string serverETag;  // sent by the server ("" none)
    Outcome outcome;
};

class WholeFile : public ::testing::TestWithParam<WholeCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-whole");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }

    downloadbar::TDownBar bar_;
    std::string folder_;
};

TEST_P(WholeFile, IsDoneWithoutATransferOnlyForTheSameVersion) {
    const WholeCase& c = GetParam();
    const std::string held = Pattern(kSize, 1);
    const bool fetchedAgain = c.outcome == Outcome::Refetched;
    const std::string current = fetchedAgain ? Pattern(kSize, 2) : held;
    std::vector<std::pair<std::string, std::string>> validators;
    if (!c.serverETag.empty()) {
        validators.push_back({"ETag", c.serverETag});
    }
    // A server that ignores ranges: every GET is the whole file. A body the
    // bar must not read is cut after a few bytes, so reading it would fail.
    ScriptedServer server([&](const Request& request) {
        if (request.method == "HEAD") {
            if (c.headRefused) {
                return Reply::Http(405, {}, "");
            }
            auto headers = validators;
            headers.push_back({"Content-Length", std::to_string(kSize)});
            return Reply::Http(200, headers, "", false);
        }
        Reply reply = Reply::Http(200, validators, current);
        if (!fetchedAgain) {
            reply.closeAfter = reply.bytes.size() - kSize + 100;
        }
        return reply;
    });
    const std::string url = server.Url("/pics/photo.jpg");
    const std::string local = folder_ + "/photo.jpg";
    WriteFile(local, held);
    ASSERT_EQ(downloadbar::WriteProvenance(local, {url, c.recordETag, "", kSize}), "");

    EXPECT_TRUE(bar_.HttpDownLoad(url, local, 80, false, "", 8080, "", "")) << bar_.LastError();
    EXPECT_TRUE(ReadFile(local) == current) << "the file holds the server's picture";
    std::vector<std::string> methods;
    for (const auto& request : server.Requests()) {
        methods.push_back(request.method);
    }
    if (c.outcome == Outcome::Whole && !c.headRefused) {
        EXPECT_EQ(methods, (std::vector<std::string>{"HEAD"})) << "no GET for a whole file";
    } else {
        EXPECT_EQ(methods, (std::vector<std::string>{"HEAD", "GET"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFile,
    ::testing::Values(WholeCase{"SameETagByHead", false, "\"v1\"", "\"v1\"", Outcome::Whole},
                      WholeCase{"SameETagByGet", true, "\"v1\"", "\"v1\"", Outcome::Whole},
                      WholeCase{"NoValidatorsEitherSide", false, "", "", Outcome::Whole},
                      WholeCase{"NoValidatorsByGet", true, "", "", Outcome::Whole},
                      WholeCase{"OtherETag", false, "\"v1\"", "\"v2\"", Outcome::Refetched},
                      WholeCase{"OtherETagByGet", true, "\"v1\"", "\"v2\"", Outcome::Refetched},
                      WholeCase{"RecordWithoutValidator", true, "", "\"v1\"", Outcome::Refetched}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvel::test
