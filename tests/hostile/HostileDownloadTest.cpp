// The download bar against servers that misbehave. Every case ends with a
// result and a reason that names what went wrong; the local file holds only
// bytes the server sent for it, at their place, and is never damaged.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "platform/CrawlPolicy.h"
#include "tests/hostile/HostileServers.h"
#include "tests/hostile/PeakMemory.h"
#include "tests/support/ChildProcess.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using downloadbar::TDownBar;

// The file's bytes: all different from their neighbours, so a misplaced
// block shows.
std::string FileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    }
    return bytes;
}

Reply Head(const std::string& fields) {
    return Reply::Raw("HTTP/1.1 200 OK\r\n" + fields + "Connection: close\r\n\r\n");
}

// A 206 answer with `body` as the bytes of a file of `total` from `first` on.
Reply Part(const std::string& body, std::size_t first, std::size_t total,
           const std::string& extra = "") {
    return Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                      std::to_string(first) + "-" + std::to_string(first + body.size() - 1) + "/" +
                      std::to_string(total) + "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n" + extra + "Connection: close\r\n\r\n" + body);
}

// The validator that vouches for a part, so that it may be continued.
const std::string kVersion = "ETag: \"h1\"\r\n";

struct BarCase {
    const char* name;
    std::function<std::string(HostileServers&)> serve;  // returns the file's address
    std::string existing;                               // the local file before; "" for none
    bool result = false;
    std::string reason;  // a text the bar's reason must hold ("" for a success)
    // The local file afterwards; nullopt: there is none.
    std::function<void(const std::optional<std::string>& file, HostileServers&)> check;
};

void PrintTo(const BarCase& c, std::ostream* out) {
    *out << c.name;
}

// Checks that the file is exactly `expected`, or absent for nullopt.
auto FileIs(std::optional<std::string> expected) {
    return [expected](const std::optional<std::string>& file, HostileServers&) {
        ASSERT_EQ(file.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(*file, *expected);
        }
    };
}

const std::string kBody = FileBytes(10000);

const std::vector<BarCase> kCases = {
    {"EndlessHeaders",
     [](HostileServers& s) {
         return s.Stream(
             {"HTTP/1.1 200 OK\r\n", "X-Filler: " + std::string(200, 'a') + "\r\n", 500000, "\r\n"},
             "/endless.jpg");
     },
     "", false, "oversized head",
     [](const std::optional<std::string>& file, HostileServers& s) {
         EXPECT_FALSE(file.has_value());
         EXPECT_LT(s.streaming->BytesSent(), 20u << 20);
     }},
    {"NulByteInAnotherHeader",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("X-Odd: a\0b\r\nContent-Length: 10000\r\n"s));
         s.scripted.Enqueue(Part(kBody, 0, kBody.size(), "X-Odd: \0\r\n"s));
         return s.scripted.Url("/nulhead.jpg");
     },
     "", true, "", FileIs(kBody)},
    {"NulByteInTheContentLength",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         s.scripted.Enqueue(
             Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1\0"
                        "0\r\nConnection: close\r\n\r\n0123456789"s));
         return s.scripted.Url("/nullength.jpg");
     },
     "", false, "the Content-Length is not a number", FileIs(std::nullopt)},
    {"NulBytesInTheBody",
     [](HostileServers& s) {
         const std::string body = "\0\0JFIF\0\0\xff\xd8\0"s;
         s.scripted.Enqueue(Head("Content-Length: " + std::to_string(body.size()) + "\r\n"));
         s.scripted.Enqueue(Part(body, 0, body.size()));
         return s.scripted.Url("/nulbody.jpg");
     },
     "", true, "", FileIs("\0\0JFIF\0\0\xff\xd8\0"s)},
    {"AddressWithBytesThatAreNotUtf8",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         s.scripted.Enqueue(Part(kBody, 0, kBody.size()));
         return s.scripted.Url("/caf\xe9/\xff\xfe.jpg");
     },
     "", true, "",
     [](const std::optional<std::string>& file, HostileServers& s) {
         EXPECT_EQ(file, kBody);
         const auto requests = s.scripted.Requests();
         ASSERT_EQ(requests.size(), 2u);
         EXPECT_EQ(requests[1].target, "/caf\xe9/\xff\xfe.jpg");
     }},
    // A HEAD length that is no length leaves the GET's own.
    {"NegativeContentLengthInTheHeadAnswer",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: -5\r\n"));
         s.scripted.Enqueue(Part(kBody, 0, kBody.size()));
         return s.scripted.Url("/neghead.jpg");
     },
     "", true, "", FileIs(kBody)},
    {"NegativeContentLength",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         s.scripted.Enqueue(Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" + kBody));
         return s.scripted.Url("/neg.jpg");
     },
     "", false, "the Content-Length is not a number", FileIs(std::nullopt)},
    {"ContentLengthNotANumber",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         s.scripted.Enqueue(Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1e4\r\n\r\n" + kBody));
         return s.scripted.Url("/nan.jpg");
     },
     "", false, "the Content-Length is not a number", FileIs(std::nullopt)},
    {"ContentLengthLargerThanTheBody",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 20000\r\n"));
         s.scripted.Enqueue(
             Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/20000\r\n"
                        "Content-Length: 20000\r\nConnection: close\r\n\r\n" +
                        kBody));
         return s.scripted.Url("/short.jpg");
     },
     "", false, "closed the connection after 10000 of 20000 bytes",
     // What arrived stays, for the next call to resume from.
     FileIs(kBody)},
    {"BodyLongerThanAnnounced",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head(""));
         s.scripted.Enqueue(Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + kBody));
         return s.scripted.Url("/long.jpg");
     },
     "", true, "", FileIs(kBody.substr(0, 100))},
    {"ChunkedAnswer",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head(""));
         s.scripted.Enqueue(Reply::Raw(
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"));
         return s.scripted.Url("/chunked.jpg");
     },
     "", true, "", FileIs("hello")},
    {"ChunkedAnswerCutShort",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head(""));
         s.scripted.Enqueue(
             Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: "
                        "close\r\n\r\n5\r\nhello\r\n5\r\nwor"));
         return s.scripted.Url("/chunked.jpg");
     },
     "", false, "before the last chunk", FileIs("hellowor")},
    {"OneByteASecond",
     [](HostileServers& s) {
         Reply reply = Head("Content-Length: 10000\r\n");
         reply.chunkSize = 1;
         reply.chunkDelay = 1000ms;
         s.scripted.Enqueue(reply);
         return s.scripted.Url("/slow.jpg");
     },
     "", false, "sent nothing for 300 ms", FileIs(std::nullopt)},
    {"OneByteASecondInTheBody",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         Reply reply = Part(kBody, 0, kBody.size());
         reply.chunkSize =
             reply.bytes.size() - kBody.size() + 3;  // the head and 3 bytes, then 1 a second
         reply.chunkDelay = 1000ms;
         s.scripted.Enqueue(reply);
         return s.scripted.Url("/slowbody.jpg");
     },
     "", false, "sent nothing for 300 ms", FileIs(kBody.substr(0, 3))},
    {"ResetInTheMiddleOfTheBody",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         Reply reply = Part(kBody, 0, kBody.size());
         reply.closeAfter = reply.bytes.size() - kBody.size() / 2;
         reply.reset = true;
         s.scripted.Enqueue(reply);
         return s.scripted.Url("/reset.jpg");
     },
     "", false, "GET",
     [](const std::optional<std::string>& file, HostileServers&) {
         // Whatever arrived before the reset, and nothing else.
         ASSERT_TRUE(file.has_value());
         EXPECT_LE(file->size(), kBody.size() / 2);
         EXPECT_EQ(*file, kBody.substr(0, file->size()));
     }},
    {"RedirectLoop",
     [](HostileServers& s) {
         s.scripted.Route("/loop.jpg", Reply::Http(302, {{"Location", "/loop.jpg"}}, ""));
         return s.scripted.Url("/loop.jpg");
     },
     "", false, "the redirects go round in a loop, back to", FileIs(std::nullopt)},
    {"ContentRangeFromAnotherByte",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         s.scripted.Enqueue(Part(kBody, 0, kBody.size()));
         return s.scripted.Url("/range.jpg");
     },
     kBody.substr(0, 3), false, "from byte 0 instead of byte 3", FileIs(kBody.substr(0, 3))},
    {"ContentRangeThatIsNotANumber",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         s.scripted.Enqueue(
             Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes x-y/z\r\n"
                        "Content-Length: 9997\r\n\r\n" +
                        kBody.substr(3)));
         return s.scripted.Url("/badrange.jpg");
     },
     kBody.substr(0, 3), true, "", FileIs(kBody)},
    {"RangeNotSatisfiableForAPartialFile",
     [](HostileServers& s) {
         s.scripted.Enqueue(Head("Content-Length: 10000\r\n"));
         s.scripted.Enqueue(
             Reply::Raw("HTTP/1.1 416 Range Not Satisfiable\r\n"
                        "Content-Range: bytes */10000\r\n\r\n"));
         return s.scripted.Url("/416.jpg");
     },
     kBody.substr(0, 3), false, "status 416", FileIs(kBody.substr(0, 3))},
};

class HostileDownload : public ::testing::TestWithParam<BarCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-hostile");
        bar_.SetReadTimeout(300ms);
    }
    void TearDown() override { RemoveTree(folder_); }

    std::string Local() const { return folder_ + "/picture.jpg"; }
    std::optional<std::string> LocalFile() const {
        if (!std::filesystem::exists(Local())) {
            return std::nullopt;
        }
        return ReadFile(Local());
    }

    TDownBar bar_;
    std::string folder_;
};

TEST_P(HostileDownload, EndsWithAResultAndAReason) {
    const BarCase& c = GetParam();
    HostileServers servers;
    const std::string address = c.serve(servers);
    if (!c.existing.empty()) {
        WriteFile(Local(), c.existing);
    }
    PeakMemory memory;
    memory.Start();
    const auto begin = std::chrono::steady_clock::now();
    const bool result = bar_.HttpDownLoad(address, Local(), 80, false, "", 8080, "", "");
    const auto took = std::chrono::steady_clock::now() - begin;

    EXPECT_EQ(result, c.result) << bar_.LastError();
    if (c.reason.empty()) {
        EXPECT_EQ(bar_.LastError(), "");
    } else {
        EXPECT_NE(bar_.LastError().find(c.reason), std::string::npos) << bar_.LastError();
    }
    c.check(LocalFile(), servers);
    EXPECT_LT(took, 5s);
    if (PeakMemory::Measurable()) {
        EXPECT_LT(memory.GrowthMiB(), 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDownload, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An interrupted download resumes where it stopped: the second call asks
// for the rest (of the version the ETag names) and the file ends up whole.
TEST_F(HostileDownload, ResumesAfterAResetInTheMiddleOfTheBody) {
    ScriptedServer server;
    server.Enqueue(Head("Content-Length: 10000\r\n" + kVersion));
    Reply broken = Part(kBody, 0, kBody.size(), kVersion);
    broken.closeAfter = broken.bytes.size() - 6000;
    broken.reset = true;
    server.Enqueue(broken);
    ASSERT_FALSE(bar_.HttpDownLoad(server.Url("/a.jpg"), Local(), 80, false, "", 8080, "", ""));
    const std::size_t kept = ReadFile(Local()).size();
    ASSERT_GT(kept, 0u);

    server.Enqueue(Head("Content-Length: 10000\r\n" + kVersion));
    server.Enqueue(Part(kBody.substr(kept), kept, kBody.size(), kVersion));
    ASSERT_TRUE(bar_.HttpDownLoad(server.Url("/a.jpg"), Local(), 80, false, "", 8080, "", ""))
        << bar_.LastError();
    EXPECT_EQ(ReadFile(Local()), kBody);
    EXPECT_EQ(server.Requests().back().Header("RANGE"), "bytes=" + std::to_string(kept) + "-");
}

// A full disk (here: the largest file this process may write) fails the
// download with a reason naming the file; what was written stays, and the
// next call, with room again, completes it.
TEST_F(HostileDownload, FullDiskFailsAndKeepsWhatWasWritten) {
    const std::string body = FileBytes(3 << 20);
    ScriptedServer server;
    server.Enqueue(Head("Content-Length: " + std::to_string(body.size()) + "\r\n" + kVersion));
    server.Enqueue(Part(body, 0, body.size(), kVersion));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool result =
        bar_.HttpDownLoad(server.Url("/big.jpg"), Local(), 80, false, "", 8080, "", "");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(result);
    EXPECT_NE(bar_.LastError().find(Local()), std::string::npos) << bar_.LastError();
    const std::string kept = ReadFile(Local());
    EXPECT_LE(kept.size(), std::size_t{1} << 20);
    EXPECT_EQ(kept, body.substr(0, kept.size()));

    server.Enqueue(Head("Content-Length: " + std::to_string(body.size()) + "\r\n" + kVersion));
    server.Enqueue(Part(body.substr(kept.size()), kept.size(), body.size(), kVersion));
    ASSERT_TRUE(bar_.HttpDownLoad(server.Url("/big.jpg"), Local(), 80, false, "", 8080, "", ""))
        << bar_.LastError();
    EXPECT_EQ(ReadFile(Local()), body);
}

// --- the bounds of one picture ------------------------------------------------

// A bar of a search whose policy sets the bounds of one picture.
void Bound(TDownBar& bar, std::int64_t sizeLimit, std::int64_t minimumRate,
           std::chrono::seconds window, std::int64_t bandwidth = 0) {
    platform::CrawlPolicyOptions options;
    options.pictureByteLimit = sizeLimit;
    options.minimumRate = minimumRate;
    options.minimumRateWindow = window;
    options.downloadBytesPerSecond = bandwidth;
    platform::RequestContext context = downloadbar::TDownBarSettings::OwnContext();
    context.policy = std::make_shared<platform::CrawlPolicy>(options);
    bar.SetRequestContext(context);
}

// An endless answer without a length ends at the size limit, with the
// limit and the address named, and leaves nothing to be resumed.
TEST_F(HostileDownload, AnEndlessAnswerEndsAtTheSizeLimitAndLeavesNoPart) {
    StreamingServer server(
        {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
         "Connection: close\r\n\r\n",
         FileBytes(64 * 1024), std::size_t{1} << 24, ""});
    Bound(bar_, 2 << 20, 0, 0s);
    const std::string address = server.Url("/endless.jpg");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(bar_.HttpDownLoad(address, Local(), 80, false, "", 8080, "", ""));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    EXPECT_NE(bar_.LastError().find("size limit of 2097152 bytes"), std::string::npos)
        << bar_.LastError();
    EXPECT_NE(bar_.LastError().find(address), std::string::npos) << bar_.LastError();
    EXPECT_FALSE(std::filesystem::exists(Local()));
    EXPECT_FALSE(downloadbar::ReadProvenance(Local()).has_value());
    EXPECT_FALSE(std::filesystem::exists(downloadbar::ProvenanceSideFile(Local())));
}

// A length above the limit is refused before its body, and a part already
// held of such a picture goes with it.
TEST_F(HostileDownload, AnAnnouncedLengthAboveTheLimitIsRefusedBeforeTheBody) {
    const std::string body = FileBytes(300000);
    ScriptedServer server;
    const std::string address = server.Url("/large.jpg");
    server.Enqueue(Head("Content-Length: 300000\r\n" + kVersion));
    server.Enqueue(Part(body.substr(1000), 1000, body.size(), kVersion));
    WriteFile(Local(), body.substr(0, 1000));
    ASSERT_EQ(downloadbar::WriteProvenance(Local(), {address, "\"h1\"", "", 300000}), "");
    Bound(bar_, 100000, 0, 0s);
    EXPECT_FALSE(bar_.HttpDownLoad(address, Local(), 80, false, "", 8080, "", ""));
    EXPECT_NE(bar_.LastError().find("size limit of 100000 bytes"), std::string::npos)
        << bar_.LastError();
    EXPECT_FALSE(std::filesystem::exists(Local()));
}

// One byte every tenth of a second after a head sent at once stays under a
// minimum of 100 bytes per second: the row ends after the window, naming
// the rate and the address, and keeps what came for a later resume.
TEST_F(HostileDownload, ATrickleEndsAtTheMinimumRate) {
    StreamedAnswer trickle;
    trickle.head =
        "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n" + kVersion + "Connection: close\r\n\r\n";
    trickle.repeat = "x";
    trickle.count = 400;
    trickle.pause = 100ms;
    StreamingServer server(trickle);
    Bound(bar_, 0, 100, 1s);
    bar_.SetReadTimeout(5s);
    const std::string address = server.Url("/slow.jpg");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(bar_.HttpDownLoad(address, Local(), 80, false, "", 8080, "", ""));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);
    EXPECT_NE(bar_.LastError().find("below the minimum rate of 100 bytes per second"),
              std::string::npos)
        << bar_.LastError();
    EXPECT_NE(bar_.LastError().find(address), std::string::npos) << bar_.LastError();
    const std::string kept = ReadFile(Local());
    EXPECT_GE(kept.size(), 5u);
    EXPECT_LT(kept.size(), 40u);
    EXPECT_EQ(kept, std::string(kept.size(), 'x'));
}

// A head sent a byte at a time is held to the same window: it must be
// whole within it.
TEST_F(HostileDownload, AHeadSentAByteAtATimeEndsWithTheWindow) {
    ScriptedServer server;
    Reply head = Head("Content-Length: 400\r\nX-Filler: " + std::string(60, 'f') + "\r\n");
    head.chunkSize = 1;
    head.chunkDelay = 50ms;
    server.Enqueue(head);
    Bound(bar_, 0, 100, 1s);
    bar_.SetReadTimeout(5s);
    const std::string address = server.Url("/slowhead.jpg");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(bar_.HttpDownLoad(address, Local(), 80, false, "", 8080, "", ""));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    EXPECT_NE(bar_.LastError().find("took more than 1000 ms to send the answer's head"),
              std::string::npos)
        << bar_.LastError();
    EXPECT_NE(bar_.LastError().find(address), std::string::npos) << bar_.LastError();
}

// Time held back by the user's bandwidth limit is not the server's: a
// throttled download far below the minimum rate is not ended by it.
TEST_F(HostileDownload, TheBandwidthLimitDoesNotCountAgainstTheMinimumRate) {
    const std::string body = FileBytes(12 * 1024);
    ScriptedServer server;
    server.Enqueue(Head("Content-Length: 12288\r\n" + kVersion));
    server.Enqueue(Part(body, 0, body.size(), kVersion));
    Bound(bar_, 0, 64 * 1024, 1s, 4096);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        bar_.HttpDownLoad(server.Url("/throttled.jpg"), Local(), 80, false, "", 8080, "", ""))
        << bar_.LastError();
    // Throttled indeed: longer than the window the rate is measured over.
    EXPECT_GT(std::chrono::steady_clock::now() - begin, 1500ms);
    EXPECT_EQ(ReadFile(Local()), body);
}

}  // namespace
}  // namespace korvel::test
