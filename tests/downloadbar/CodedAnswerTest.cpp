// A server that compresses a picture although the bar asks for its own
// bytes: the whole body is decoded into the file; a compressed body that
// cannot be decoded, or a compressed part, never becomes a file marked
// done. An HTML error page is refused in its XHTML form as in its HTML one.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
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

using downloadbar::TDownBar;
using namespace std::chrono_literals;

// `bytes` compressed: gzip (window bits 15 + 16) or zlib's deflate (15).
std::string Compressed(const std::string& bytes, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A picture that compresses well (a compressed body much shorter than it).
std::string Picture() {
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) {
        bytes += "JFIF block " + std::to_string(i % 97) + Pattern(40, static_cast<unsigned>(i % 5));
    }
    return bytes;
}

struct CodedCase {
    const char* name;
    friend void PrintTo(const CodedCase& value, std::ostream* out) { *out << value.name; }
    const char* coding;    // Content-Encoding
    int windowBits;        // how the body is compressed; 0: sent as it is
    std::size_t cutAfter;  // the body ends after this many bytes (0: whole)
    bool damaged;          // bytes in the middle of the body are changed
    bool result;
    const char* reason;  // part of the failure, "" for a success
};

class CodedAnswer : public ::testing::TestWithParam<CodedCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-coded");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    TDownBar bar_;
    std::string folder_;
};

TEST_P(CodedAnswer, IsDecodedWholeOrRefused) {
    const CodedCase& c = GetParam();
    const std::string picture = Picture();
    std::string body = c.windowBits != 0 ? Compressed(picture, c.windowBits) : picture;
    if (c.damaged) {
        for (std::size_t i = body.size() / 2; i < body.size() / 2 + 64; ++i) {
            body[i] = static_cast<char>(body[i] ^ 0x5A);
        }
    }
    ScriptedServer server([&](const Request& request) {
        const std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Encoding", c.coding}, {"Content-Type", "image/jpeg"}, {"ETag", "\"z1\""}};
        if (request.method == "HEAD") {
            return Reply::Http(200, headers, "", false);
        }
        Reply reply = Reply::Http(200, headers, body);
        if (c.cutAfter > 0) {
            reply.closeAfter = reply.bytes.size() - body.size() + c.cutAfter;
        }
        return reply;
    });
    const bool ok =
        bar_.HttpDownLoad(server.Url("/pics/photo.jpg"), Local(), 80, false, "", 8080, "", "");
    EXPECT_EQ(ok, c.result) << bar_.LastError();
    EXPECT_NE(bar_.LastError().find(c.reason), std::string::npos) << bar_.LastError();
    if (c.result) {
        EXPECT_TRUE(ReadFile(Local()) == picture) << "the file holds the picture, decoded";
        const auto record = downloadbar::ReadProvenance(Local());
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->totalLength, static_cast<std::int64_t>(picture.size()));
    } else {
        // Nothing that could be taken for the picture, nor continued.
        EXPECT_FALSE(std::filesystem::exists(Local()));
        EXPECT_FALSE(downloadbar::ReadProvenance(Local()).has_value());
    }
    for (const Request& request : server.Requests()) {
        EXPECT_EQ(request.Header("Accept-Encoding"), "identity");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodedAnswer,
    ::testing::Values(
        CodedCase{"Gzip", "gzip", 15 + 16, 0, false, true, ""},
        CodedCase{"XGzip", "x-gzip", 15 + 16, 0, false, true, ""},
        CodedCase{"Deflate", "deflate", 15, 0, false, true, ""},
        CodedCase{"GzipCut", "gzip", 15 + 16, 2000, false, false,
                  "the server closed the connection after 2000"},
        CodedCase{"GzipDamaged", "gzip", 15 + 16, 0, true, false, "cannot be decoded"},
        CodedCase{"NotGzipAtAll", "gzip", 0, 0, false, false, "cannot be decoded"},
        CodedCase{"UnknownCoding", "br", 0, 0, false, false,
                  "the server sent the file in the \"br\" coding, which cannot be decoded"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Korvel's own part, then a server that compresses: compressed bytes from
// an offset are no continuation, so the picture is fetched whole again.
TEST_F(CodedAnswer, OwnPartIsFetchedAgainWhenTheServerCompresses) {
    const std::string picture = Picture();
    const std::string body = Compressed(picture, 15 + 16);
    ScriptedServer server([&](const Request& request) {
        const std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Encoding", "gzip"}, {"ETag", "\"z1\""}};
        if (request.method == "HEAD") {
            return Reply::Http(200, headers, "", false);
        }
        const std::size_t from = std::stoul(request.Header("RANGE").substr(6));
        if (from == 0) {
            return Reply::Http(200, headers, body);
        }
        auto partial = headers;
        partial.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                std::to_string(body.size() - 1) + "/" +
                                                std::to_string(body.size())});
        return Reply::Http(206, partial, body.substr(from));
    });
    const std::string url = server.Url("/pics/photo.jpg");
    WriteFile(Local(), picture.substr(0, 1000));
    ASSERT_EQ(downloadbar::WriteProvenance(Local(), {url, "\"z1\"", "", std::nullopt}), "");
    ASSERT_TRUE(bar_.HttpDownLoad(url, Local(), 80, false, "", 8080, "", "")) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local()) == picture);
    EXPECT_EQ(server.Requests().back().Header("RANGE"), "bytes=0-");

    // A file that is not Korvel's is not thrown away for it.
    RemoveTree(folder_);
    folder_ = MakeTempDir("korvel-coded");
    WriteFile(Local(), picture.substr(0, 1000));
    EXPECT_FALSE(bar_.HttpDownLoad(url, Local(), 80, false, "", 8080, "", ""));
    EXPECT_NE(bar_.LastError().find("gzip-coded and cannot continue the 1000 bytes"),
              std::string::npos)
        << bar_.LastError();
    EXPECT_EQ(ReadFile(Local()), picture.substr(0, 1000));
}

// An error page in its XHTML form is refused as the HTML form is: it is no
// picture, and no file is left for it.
TEST_F(CodedAnswer, XhtmlErrorPageIsRefused) {
    for (const char* type :
         {"application/xhtml+xml", "application/xhtml+xml; charset=utf-8", "text/html"}) {
        SCOPED_TRACE(type);
        ScriptedServer server([&](const Request&) {
            return Reply::Http(200, {{"Content-Type", type}},
                               "<html xmlns=\"http://www.w3.org/1999/xhtml\">not found</html>");
        });
        EXPECT_FALSE(
            bar_.HttpDownLoad(server.Url("/pics/photo.jpg"), Local(), 80, false, "", 8080, "", ""));
        EXPECT_NE(bar_.LastError().find("HTML page"), std::string::npos) << bar_.LastError();
        EXPECT_FALSE(std::filesystem::exists(Local()));
    }
}

}  // namespace
}  // namespace korvel::test
