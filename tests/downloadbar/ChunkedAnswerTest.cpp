// Pictures sent with "Transfer-Encoding: chunked": the chunks' data is the
// file (extensions and trailers left aside); a body that ends before its
// last chunk, or whose chunks cannot be read, fails the row and is never
// taken for a whole file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "downloadbar/ChunkedBody.h"
#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using namespace std::chrono_literals;

const std::string kPicture = Pattern(20000, 11);

// `bytes` in chunks of `size` (hex sizes), each size line with `extension`,
// ended by the last chunk, `trailer` lines and the empty line.
std::string Chunked(const std::string& bytes, std::size_t size, const std::string& extension = "",
                    const std::string& trailer = "") {
    std::string body;
    char hex[32];
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        const std::string piece = bytes.substr(at, size);
        std::snprintf(hex, sizeof hex, "%zX", piece.size());
        body += hex + extension + "\r\n" + piece + "\r\n";
    }
    return body + "0" + extension + "\r\n" + trailer + "\r\n";
}

struct ChunkCase {
    const char* name;
    friend void PrintTo(const ChunkCase& value, std::ostream* out) { *out << value.name; }
    std::string body;      // the coded body
    std::size_t cutAfter;  // the connection ends after this many body bytes (SIZE_MAX: whole)
    std::size_t trickle;   // sent in pieces of this many bytes (0: at once)
    bool result;
    const char* reason;  // part of the failure
    std::size_t kept;    // the bytes the file holds afterwards
};

class ChunkedAnswer : public ::testing::TestWithParam<ChunkCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-chunked");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    TDownBar bar_;
    std::string folder_;
};

TEST_P(ChunkedAnswer, IsReadToItsLastChunk) {
    const ChunkCase& c = GetParam();
    ScriptedServer server([&](const Request& request) {
        if (request.method == "HEAD") {
            return Reply::Http(200, {{"Content-Type", "image/jpeg"}}, "", false);
        }
        Reply reply = Reply::Raw(
            "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nTransfer-Encoding: chunked\r\n"
            "Connection: close\r\n\r\n" +
            c.body);
        if (c.cutAfter != SIZE_MAX) {
            reply.closeAfter = reply.bytes.size() - c.body.size() + c.cutAfter;
        }
        reply.chunkSize = c.trickle;
        return reply;
    });
    const bool ok =
        bar_.HttpDownLoad(server.Url("/pics/photo.jpg"), Local(), 80, false, "", 8080, "", "");
    EXPECT_EQ(ok, c.result) << bar_.LastError();
    EXPECT_NE(bar_.LastError().find(c.reason), std::string::npos) << bar_.LastError();
    if (c.kept == 0) {
        EXPECT_FALSE(std::filesystem::exists(Local()));
    } else {
        EXPECT_TRUE(ReadFile(Local()) == kPicture.substr(0, c.kept));
    }
    if (c.result) {
        // Its length, told only by the end of the body, is kept for later runs.
        const auto record = downloadbar::ReadProvenance(Local());
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->totalLength, static_cast<std::int64_t>(kPicture.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedAnswer,
    ::testing::Values(
        ChunkCase{"Whole", Chunked(kPicture, 4096), SIZE_MAX, 0, true, "", kPicture.size()},
        ChunkCase{"OneChunk", Chunked(kPicture, kPicture.size()), SIZE_MAX, 0, true, "",
                  kPicture.size()},
        ChunkCase{"ExtensionsAndTrailer",
                  Chunked(kPicture, 3000, ";name=\"a;b\";x", "Expires: never\r\nX-Sum: 12\r\n"),
                  SIZE_MAX, 0, true, "", kPicture.size()},
        ChunkCase{"TrickledThreeBytesAtATime", Chunked(kPicture, 1000), SIZE_MAX, 3, true, "",
                  kPicture.size()},
        // What came stays, for a later run to continue; the row is not done.
        ChunkCase{"CutInsideAChunk", Chunked(kPicture, 4096), 6 + 4096 + 2 + 6 + 100, 0, false,
                  "closed the connection before the last chunk of the body, after 4196 bytes",
                  4196},
        ChunkCase{"CutBeforeTheLastChunk", Chunked(kPicture, 10000), 2 * (10000 + 8), 0, false,
                  "before the last chunk", kPicture.size()},
        ChunkCase{"CutInTheTrailer", Chunked(kPicture, 10000, "", "X-Sum: 1\r\n"),
                  2 * (10000 + 8) + 5, 0, false, "before the last chunk", kPicture.size()},
        ChunkCase{"SizeNotHex", "zz\r\n" + kPicture + "\r\n0\r\n\r\n", SIZE_MAX, 0, false,
                  "not a hexadecimal number", 0},
        ChunkCase{"ChunkLongerThanItsSize", "10\r\n" + kPicture.substr(0, 20) + "\r\n0\r\n\r\n",
                  SIZE_MAX, 0, false, "longer than its size says", 16},
        ChunkCase{"Empty", "0\r\n\r\n", SIZE_MAX, 0, false, "empty file", 0}));

// A chunked answer read to its end leaves the connection for the next file.
TEST(ChunkedConnection, CarriesTheNextDownload) {
    const std::string folder = MakeTempDir("korvel-chunked");
    ScriptedServer server([](const Request& request) {
        Reply reply = request.method == "HEAD"
                          ? Reply::Raw(
                                "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                                "Content-Length: 0\r\n\r\n")
                          : Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                       Chunked(kPicture, 5000, "", "X-Done: 1\r\n"));
        reply.keepAlive = true;
        return reply;
    });
    TDownBar bar;
    bar.SetReadTimeout(2s);
    for (const char* name : {"/a.jpg", "/b.jpg"}) {
        ASSERT_TRUE(bar.HttpDownLoad(server.Url(name), folder + name, 80, false, "", 8080, "", ""))
            << bar.LastError();
        EXPECT_TRUE(ReadFile(folder + name) == kPicture);
    }
    EXPECT_EQ(server.RequestCount(), 4u);
    EXPECT_EQ(server.AcceptedConnections(), 1);
    RemoveTree(folder);
}

// The continuation of a part may come chunked too, and a compressed body in
// chunks is decoded after its chunks are taken apart.
TEST(ChunkedConnection, ContinuesAPartAndDecodesACompressedBody) {
    const std::string folder = MakeTempDir("korvel-chunked");
    const std::string local = folder + "/photo.jpg";
    ScriptedServer server([](const Request& request) {
        const std::string total = std::to_string(kPicture.size());
        if (request.method == "HEAD") {
            return Reply::Http(200, {{"Content-Length", total}, {"ETag", "\"c1\""}}, "", false);
        }
        const auto from = static_cast<std::size_t>(request.RangeStart());
        return Reply::Raw("HTTP/1.1 206 Partial Content\r\nETag: \"c1\"\r\nContent-Range: bytes " +
                          std::to_string(from) + "-" + std::to_string(kPicture.size() - 1) + "/" +
                          total + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                          Chunked(kPicture.substr(from), 777));
    });
    WriteFile(local, kPicture.substr(0, 5000));
    downloadbar::FileProvenance record;
    record.url = server.Url("/photo.jpg");
    record.etag = "\"c1\"";
    record.totalLength = static_cast<std::int64_t>(kPicture.size());
    ASSERT_EQ(downloadbar::WriteProvenance(local, record), "");
    TDownBar bar;
    bar.SetReadTimeout(2s);
    ASSERT_TRUE(bar.HttpDownLoad(server.Url("/photo.jpg"), local, 80, false, "", 8080, "", ""))
        << bar.LastError();
    EXPECT_TRUE(ReadFile(local) == kPicture);
    EXPECT_EQ(server.Requests().back().RangeStart(), 5000);

    // gzip in chunks.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&z, static_cast<uLong>(kPicture.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(kPicture.data()));
    z.avail_in = static_cast<uInt>(kPicture.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(z.total_out);
    deflateEnd(&z);
    ScriptedServer packing([&](const Request& request) {
        if (request.method == "HEAD") {
            return Reply::Http(200, {}, "", false);
        }
        return Reply::Raw(
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
            "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
            Chunked(packed, 1000));
    });
    const std::string second = folder + "/packed.jpg";
    ASSERT_TRUE(bar.HttpDownLoad(packing.Url("/packed.jpg"), second, 80, false, "", 8080, "", ""))
        << bar.LastError();
    EXPECT_TRUE(ReadFile(second) == kPicture);
    RemoveTree(folder);
}

// The reader alone: however the body is cut into pieces, the same data
// comes out, and bytes after the end are not taken.
TEST(ChunkedBody, GivesTheSameDataHoweverTheBytesArrive) {
    const std::string coded = Chunked(kPicture.substr(0, 3000), 700, ";a=b", "T: 1\r\n") + "NEXT";
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, coded.size()}) {
        downloadbar::ChunkedBody body;
        std::string data;
        std::size_t used = 0;
        for (std::size_t at = 0; at < coded.size() && !body.Finished(); at += piece) {
            const std::size_t count = std::min(piece, coded.size() - at);
            used += body.Read(coded.data() + at, count, [&](const char* bytes, std::size_t n) {
                data.append(bytes, n);
                return true;
            });
        }
        EXPECT_TRUE(body.Finished()) << piece;
        EXPECT_TRUE(data == kPicture.substr(0, 3000)) << piece;
        EXPECT_EQ(used, coded.size() - 4) << "the bytes after the body are left: " << piece;
    }
}

}  // namespace
}  // namespace korvel::test
