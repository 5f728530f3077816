// The size question asked for every picture link, against servers that
// misbehave: each answer is a size text ("0" for a failure, "-1" for an
// unknown length) within the question's time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "core/search/SizeRequest.h"
#include "tests/hostile/HostileServers.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

struct SizeCase {
    const char* name;
    std::function<std::string(HostileServers&)> serve;  // returns the picture's address
    std::string sizeText;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

Reply Answer(const std::string& head) {
    return Reply::Raw("HTTP/1.1 200 OK\r\n" + head + "Connection: close\r\n\r\n");
}

const std::vector<SizeCase> kCases = {
    {"EndlessHeaders",
     [](HostileServers& s) {
         return s.Stream({"HTTP/1.1 200 OK\r\n", "X-Filler: " + std::string(200, 'a') + "\r\n",
                          500000, "Content-Length: 5\r\n\r\n"},
                         "/endless.jpg");
     },
     "0"},
    {"NulByteInAHeader",
     [](HostileServers& s) {
         s.scripted.Enqueue(Answer("X-Odd: a\0b\r\nContent-Length: 5\r\n"s));
         return s.scripted.Url("/nul.jpg");
     },
     "0"},
    {"NegativeContentLength",
     [](HostileServers& s) {
         s.scripted.Enqueue(Answer("Content-Length: -5\r\n"));
         return s.scripted.Url("/neg.jpg");
     },
     "0"},
    {"ContentLengthNotANumber",
     [](HostileServers& s) {
         s.scripted.Enqueue(Answer("Content-Length: five\r\n"));
         return s.scripted.Url("/nan.jpg");
     },
     "0"},
    {"ContentLengthBeyond64Bits",
     [](HostileServers& s) {
         s.scripted.Enqueue(Answer("Content-Length: 99999999999999999999\r\n"));
         return s.scripted.Url("/huge.jpg");
     },
     "-1"},  // no usable length: the row waits instead of failing
    {"OneByteASecond",
     [](HostileServers& s) {
         Reply reply = Answer("Content-Length: 5\r\n");
         reply.chunkSize = 1;
         reply.chunkDelay = 1000ms;
         s.scripted.Enqueue(reply);
         return s.scripted.Url("/slow.jpg");
     },
     "0"},
    {"ResetBeforeTheHeadEnds",
     [](HostileServers& s) {
         Reply reply = Answer("Content-Length: 5\r\n");
         reply.closeAfter = 20;
         reply.reset = true;
         s.scripted.Enqueue(reply);
         return s.scripted.Url("/reset.jpg");
     },
     "0"},
    {"RedirectLoop",
     [](HostileServers& s) {
         s.scripted.Route("/loop.jpg", Reply::Http(302, {{"Location", "/loop.jpg"}}, ""));
         return s.scripted.Url("/loop.jpg");
     },
     "0"},
};

class HostileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HostileSize, AnswersWithinTheTimeOut) {
    const SizeCase& c = GetParam();
    HostileServers servers;
    const std::string url = c.serve(servers);
    core::SizeRequest sizes(1500ms);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(sizes.SizeText(url), c.sizeText);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    if (c.sizeText == "0") {
        EXPECT_FALSE(sizes.LastError().empty());  // a failure says what failed
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSize, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A server that ignores the range asked for the dimensions sends its whole
// file of 100 MiB, whose header says nothing in the first 64 KiB (an APP1
// block of 64 KiB): the question reads 64 KiB, takes the length from the
// Content-Length and leaves the rest unsent.
TEST(HostileSizeRange, AServerThatIgnoresTheRangeIsCutOff) {
    const std::string start = "\xff\xd8\xff\xe1\xff\xff";
    const std::size_t copies = 1600;
    const std::string block(64 * 1024, 'e');
    const std::uint64_t length = start.size() + copies * block.size();
    StreamingServer server({"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                std::to_string(length) + "\r\nConnection: close\r\n\r\n" + start,
                            block, copies, ""});
    core::SizeRequest sizes;
    core::SizeRequestSettings settings;
    settings.context.proxy.mode = platform::ProxyMode::Direct;
    settings.readDimensions = true;
    sizes.SetRequestSettings(settings);

    const core::SizeAnswer answer = sizes.Ask(server.Url("/big.jpg"));
    EXPECT_EQ(answer.sizeText, std::to_string(length));
    EXPECT_FALSE(answer.failed) << answer.error;
    EXPECT_EQ(answer.width, 0U);  // not told within the first bytes
    EXPECT_EQ(answer.height, 0U);
    // Stopped, the server has sent all it ever will: what the socket
    // buffers took beside the 64 KiB read, far from the whole file.
    server.Stop();
    EXPECT_LT(server.BytesSent(), length / 8);
    RecordProperty("BytesSent", std::to_string(server.BytesSent()));
}

}  // namespace
}  // namespace korvel::test
