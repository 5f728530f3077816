/*
 * Tests TDownBar::HttpDownLoad against a ScriptedServer, which plays back queued Replies and
 * records every request it receives. Each fixture gets its own temporary folder and downloads into
 * one fixed local file; a test writes that file first when it wants a resumed download. The test
 * then enqueues the HEAD answer before the GET answer, in the order the bar sends them, and the
 * bar asks for a Range starting at the local file's size. Parameterised suites pin the exact
 * request bytes, the result and file left by many kinds of answer, and how stalled answers end.
 * Single tests cover closed or refused connections, progress, Stop, pass cancel, port defaults,
 * settings, files past 4 GB and proxy-password hiding.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "downloadbar/TDownBar.h"
#include "platform/CrawlPolicy.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using downloadbar::TDownBarSettings;
using namespace std::chrono_literals;

// Both the HEAD and the GET must carry this exact line; RequestBytes compares whole requests byte
// for byte, so any change to it fails there.
const std::string kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n";
// Only the GET carries this line; the expected HEAD in RequestBytes has no Accept header.
const std::string kAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";

// Shared fixture: a fresh folder, a bar, and a scripted server whose port goes into each URL.
class HttpDownloadTest : public ::testing::Test {
protected:
    // The 2 s read timeout is longer than the 1500 ms limit in ServerAnswers, so a case that waits
    // on the timeout instead of ending on the length or the close fails that check.
    void SetUp() override {
        folder_ = MakeTempDir("korvel-download");
        bar_.SetReadTimeout(2s);
    }
    // Removes the folder together with whatever the download left in it.
    void TearDown() override { RemoveTree(folder_); }

    // Every download in a test lands here, so whether this file exists before the call decides
    // between a fresh download and a resume.
    std::string Local() const { return folder_ + "/picture.jpg"; }
    bool LocalExists() const { return std::filesystem::exists(Local()); }
    // Direct route: the 80 and 8080 passed here do not reach the server, because server_.Url
    // carries the scripted port, as the Host line checked in RequestBytes shows.
    bool Fetch(const std::string& path) {
        return bar_.HttpDownLoad(server_.Url(path), Local(), 80, false, "", 8080, "", "");
    }

    ScriptedServer server_;
    TDownBar bar_;
    std::string folder_;
};

// --- the exact requests -----------------------------------------------------

struct RequestCase {
    // Becomes the test's name, through PrintTo and the name generator of the instantiation.
    const char* name;
    // Shown in test names instead of the raw bytes of the case.
    friend void PrintTo(const RequestCase& value, std::ostream* out) { *out << value.name; }
    // When true, the bar is told to use the scripted server as its proxy.
    bool proxy;
    const char* user;
    const char* password;
    const char* authorization;  // the Proxy-Authorization line expected, or ""
};

// Mixes the fixture with the RequestCase parameter.
class RequestBytes : public HttpDownloadTest, public ::testing::WithParamInterface<RequestCase> {};

// The local file holds "012", three bytes, and HEAD reports 10, so the GET must ask for bytes=3-;
// the 206 answer brings "3456789", which is appended to give "0123456789".
TEST_P(RequestBytes, HeadAndGetAreSentByteForByte) {
    const RequestCase& c = GetParam();
    WriteFile(Local(), "012");
    server_.Enqueue(HeadAnswer(10));
    server_.Enqueue(RangeAnswer("3456789", 3, 10));
    std::string address;
    std::string host;
    bool ok = false;
    // The proxy host string is passed but not reached; the connection goes to server_.Port(), and
    // the request names the real target with its default port 80 added.
    if (c.proxy) {
        // The scripted server plays the proxy; the file's server is never reached.
        address = "http://pictures.example/pics/a.jpg";
        host = "pictures.example:80";
        ok = bar_.HttpDownLoad(address, Local(), 80, true, "http://127.0.0.1/ignored",
                               server_.Port(), c.user, c.password);
    } else {
        host = "127.0.0.1:" + std::to_string(server_.Port());
        ok = bar_.HttpDownLoad(server_.Url("/pics/a.jpg"), Local(), 80, false, "", 8080, "", "");
    }
    ASSERT_TRUE(ok) << bar_.LastError();
    EXPECT_EQ(ReadFile(Local()), "0123456789");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string head = c.proxy ? "HEAD Http://pictures.example:80/pics/a.jpg Http/1.0\r\n"
                                     : "HEAD /pics/a.jpg HTTP/1.1\r\n";
    const std::string get = c.proxy ? "GET Http://pictures.example:80/pics/a.jpg Http/1.0\r\n"
                                    : "GET /pics/a.jpg HTTP/1.1\r\n";
    // Only the header's name changes with the route; its value stays Keep-Alive.
    const std::string connection =
        c.proxy ? "Proxy-Connection: Keep-Alive\r\n" : "Connection: Keep-Alive\r\n";
    // The file's own bytes are asked for, never a compressed form.
    const std::string identity = "Accept-Encoding: identity\r\n";
    // HEAD order: request line, the Proxy-Authorization line if any, the two no-cache lines,
    // User-Agent, Accept-Encoding, Host, the connection line, then the blank line. An empty
    // authorization adds nothing.
    EXPECT_EQ(requests[0].raw, head + c.authorization + "Pragma: no-cache\r\n" +
                                   "Cache-Control: no-cache\r\n" + kUserAgent + identity +
                                   "Host: " + host + "\r\n" + connection + "\r\n");
    // The GET has no no-cache lines but has Accept, and its RANGE header is written in capitals
    // with the local size, here bytes=3-.
    EXPECT_EQ(requests[1].raw, get + c.authorization + kAccept + kUserAgent +
                                   "RANGE: bytes=3-\r\n" + identity + "Host: " + host + "\r\n" +
                                   connection + "\r\n");
}

// Four routes. The expected Proxy-Authorization values are given literally. The last case shows
// that a user name with an empty password still sends a Basic line.
INSTANTIATE_TEST_SUITE_P(Routes, RequestBytes,
                         ::testing::Values(RequestCase{"Direct", false, "", "", ""},
                                           RequestCase{"Proxy", true, "", "", ""},
                                           RequestCase{
                                               "ProxyWithCredentials", true, "alice", "s3cret",
                                               "Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"},
                                           RequestCase{"ProxyUserWithoutPassword", true, "bob", "",
                                                       "Proxy-Authorization: Basic Ym9iOg==\r\n"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// --- what ends up on disk ---------------------------------------------------

struct AnswerCase {
    // Becomes the test's name, through PrintTo and the name generator.
    const char* name;
    // Shown in test names instead of the raw bytes of the case.
    friend void PrintTo(const AnswerCase& value, std::ostream* out) { *out << value.name; }
    std::optional<std::string> before;  // the local file before the call; nullopt: none
    // Answer to the HEAD; get answers the GET. They are enqueued in that order.
    Reply head;
    Reply get;
    // The expected return value. LastError must be empty exactly when this is true.
    bool result;
    std::optional<std::string> after;  // the local file after the call; nullopt: none
};

// Mixes the fixture with the AnswerCase parameter.
class ServerAnswers : public HttpDownloadTest, public ::testing::WithParamInterface<AnswerCase> {};

// One call per case, then four checks: the result, that the call ended well before the read
// timeout, that the error text matches the result, and the file left behind.
TEST_P(ServerAnswers, DecideResultAndFile) {
    const AnswerCase& c = GetParam();
    if (c.before) {
        WriteFile(Local(), *c.before);
    }
    server_.Enqueue(c.head);
    server_.Enqueue(c.get);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch("/a.jpg"), c.result) << bar_.LastError();
    // 1500 ms is under the 2 s read timeout, so a case that ends only by timing out fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "waited for a time-out";
    EXPECT_EQ(c.result, bar_.LastError().empty()) << bar_.LastError();
    if (c.after) {
        EXPECT_EQ(ReadFile(Local()), *c.after);
    } else {
        EXPECT_FALSE(LocalExists());
    }
    // The gauge is back at 0 after every call, whatever its result.
    EXPECT_EQ(bar_.Gauge().position, 0);
}

// Keeps the connection open after the reply, so the bar must end the body by its length, not by
// the server closing.
Reply KeepAlive(Reply reply) {
    reply.keepAlive = true;
    return reply;
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerAnswers,
                         ::testing::Values(AnswerCase{"FreshDownload", std::nullopt, HeadAnswer(6),
                                                      RangeAnswer("abcdef", 0, 6), true, "abcdef"},
                                           AnswerCase{"NoRangeFromOffsetLeavesFileUntouched",
                                                      "0123", HeadAnswer(10),
                                                      Reply::Http(200, {}, "0123456789"), false,
                                                      "0123"},
                                           AnswerCase{"NoRangeFromStartIsTheWholeFile",
                                                      std::nullopt, HeadAnswer(6),
                                                      Reply::Http(200, {}, "abcdef"), true,
                                                      "abcdef"},
                                           AnswerCase{"NotFoundLeavesNoFile", std::nullopt,
                                                      HeadAnswer(9),
                                                      Reply::Html("<p>gone</p>", 404), false,
                                                      std::nullopt},
                                           AnswerCase{"HeadWithoutLengthUsesGetLength",
                                                      std::nullopt, HeadAnswer(-1),
                                                      RangeAnswer("abcdef", 0, 6), true, "abcdef"},
                                           AnswerCase{"NoLengthAnywhereEndsWithTheConnection",
                                                      std::nullopt, HeadAnswer(-1),
                                                      Reply::Http(200, {}, "abcdef", false), true,
                                                      "abcdef"},
                                           AnswerCase{"KeepAliveServerDoneByGetLength", "01",
                                                      HeadAnswer(-1),
                                                      KeepAlive(RangeAnswer("2345", 2, 6)), true,
                                                      "012345"},
                                           AnswerCase{"BytesBeyondTheLengthAreDropped", "01",
                                                      HeadAnswer(-1),
                                                      Reply::Http(206,
                                                                  {{"Content-Range", "bytes 2-5/6"},
                                                                   {"Content-Length", "4"}},
                                                                  "2345XYZ"),
                                                      true, "012345"},
                                           AnswerCase{
                                               "CompleteFileAnswered416", "0123456789",
                                               HeadAnswer(10),
                                               Reply::Http(416, {{"Content-Range", "bytes */10"}},
                                                           "<p>range</p>"),
                                               true, "0123456789"},
                                           AnswerCase{
                                               "IncompleteFileAnswered416", "0123", HeadAnswer(10),
                                               Reply::Http(416, {{"Content-Range", "bytes */10"}},
                                                           "<p>range</p>"),
                                               false, "0123"},
                                           AnswerCase{"RangeFromTheWrongOffset",
                                                      "0123", HeadAnswer(10), RangeAnswer("0123456789", 0, 10), false,
                                                      "0123"},
                                           AnswerCase{
                                               "ChunkedBodyIsTheFile", std::nullopt, HeadAnswer(-1),
                                               Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                                          "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"),
                                               true, "abc"},
                                           AnswerCase{
                                               "OtherTransferCodingIsRefused",
                                               std::nullopt, HeadAnswer(-1),
                                               Reply::Raw("HTTP/1.1 200 "
                                                          "OK\r\nTransfer-Encoding: "
                                                          "gzip, "
                                                          "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r"
                                                          "\n"),
                                               false, std::nullopt},
                                           AnswerCase{"LengthThatIsNotANumber",
                                                      std::nullopt, HeadAnswer(6),
                                                      Reply::Http(206,
                                                                  {{"Content-Range", "bytes 0-5/6"},
                                                                   {"Content-Length", "6x"}},
                                                                  "abcdef"),
                                                      false, std::nullopt},
                                           AnswerCase{
                                               "ServerClosesBeforeTheEnd", "01", HeadAnswer(10),
                                               [] {
                                                   // The body "23456789" makes up the last 8 bytes of
                                                   // the reply. Cutting 5 off the end delivers the head
                                                   // and "234", so the file ends as "01234" and the
                                                   // call returns false.
                                                   Reply reply = RangeAnswer("23456789", 2, 10);
                                                   reply.closeAfter = reply.bytes.size() - 5;
                                                   return reply;
                                               }(),
                                               false, "01234"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// --- a server that stalls or vanishes --------------------------------------

struct StallCase {
    // Becomes the test's name, through PrintTo and the name generator.
    const char* name;
    // Shown in test names instead of the raw bytes of the case.
    friend void PrintTo(const StallCase& value, std::ostream* out) { *out << value.name; }
    Reply get;
    std::string after;
};

// Mixes the fixture with the StallCase parameter.
class ServerStalls : public HttpDownloadTest, public ::testing::WithParamInterface<StallCase> {};

// With a 300 ms read timeout, the call must take at least 250 ms, which shows it waited. It must
// also end before 3 s, well before the 30 s stall. The error must mention "nothing", and the bytes
// that arrived before the stall stay in the file.
TEST_P(ServerStalls, EndsFalseAfterTheReadTimeout) {
    WriteFile(Local(), "01");
    bar_.SetReadTimeout(300ms);
    server_.Enqueue(HeadAnswer(10));
    server_.Enqueue(GetParam().get);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Fetch("/a.jpg"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);
    EXPECT_NE(bar_.LastError().find("nothing"), std::string::npos) << bar_.LastError();
    EXPECT_EQ(ReadFile(Local()), GetParam().after);
}

Reply StallAfter(Reply reply, std::size_t bytes) {
    // The first chunk goes out at once; the rest only after the test is over.
    reply.chunkSize = bytes;
    // 30 s is far past the test's 3 s bound, so the remaining bytes never arrive while the bar
    // waits.
    reply.chunkDelay = 30s;
    return reply;
}

// "hold" sends nothing at all. Twelve bytes stay inside the reply's head, so no body byte is
// written and the file stays "01". Holding back the last 4 bytes delivers "2345" of the body, so
// the file becomes "012345".
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerStalls,
    ::testing::Values(StallCase{"BeforeAnyHeader",
                                [] {
                                    Reply reply;
                                    reply.hold = true;
                                    return reply;
                                }(),
                                "01"},
                      StallCase{"InsideTheHead", StallAfter(RangeAnswer("23456789", 2, 10), 12),
                                "01"},
                      StallCase{"InsideTheBody",
                                StallAfter(RangeAnswer("23456789", 2, 10),
                                           RangeAnswer("23456789", 2, 10).bytes.size() - 4),
                                "012345"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The HEAD answer is cut after 8 bytes, so the error must say "closed"; no GET follows, and no
// local file is created.
TEST_F(HttpDownloadTest, ServerClosingDuringTheHeadEndsFalse) {
    Reply head = HeadAnswer(10);
    head.closeAfter = 8;
    server_.Enqueue(head);
    EXPECT_FALSE(Fetch("/a.jpg"));
    EXPECT_NE(bar_.LastError().find("closed"), std::string::npos) << bar_.LastError();
    EXPECT_FALSE(LocalExists());
}

TEST_F(HttpDownloadTest, RefusedConnectionNamesTheServer) {
    const std::uint16_t port = FreeLoopbackPort();
    EXPECT_FALSE(bar_.HttpDownLoad("http://127.0.0.1:" + std::to_string(port) + "/a.jpg", Local(),
                                   80, false, "", 8080, "", ""));
    EXPECT_NE(bar_.LastError().find("127.0.0.1:" + std::to_string(port)), std::string::npos)
        << bar_.LastError();
    EXPECT_FALSE(LocalExists());
}

// --- resume, progress and stop -----------------------------------------------

TEST_F(HttpDownloadTest, ResumeAppendsTheRemainderAndCountsFromZero) {
    // Four bytes are already held, so progress counts only the 6 new bytes: it ends at 6 of 6, not
    // 10 of 10.
    WriteFile(Local(), "0123");
    RecordingGauge gauge;
    bar_.SetGaugeView(&gauge);
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    bar_.SetOnProgress(
        [&](std::int64_t position, std::int64_t max) { progress.emplace_back(position, max); });
    server_.Enqueue(HeadAnswer(10));
    Reply get = RangeAnswer("456789", 4, 10);
    // Two bytes at a time, so the body arrives in several blocks.
    get.chunkSize = 2;
    get.chunkDelay = 2ms;
    server_.Enqueue(get);

    ASSERT_TRUE(Fetch("/a.jpg")) << bar_.LastError();
    EXPECT_EQ(ReadFile(Local()), "0123456789");
    EXPECT_EQ(server_.Requests().at(1).Header("RANGE"), "bytes=4-");
    ASSERT_FALSE(progress.empty());
    // Positions rise strictly, from above 0 to 6, and every call reports the maximum 6.
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{6}, std::int64_t{6}));
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_GT(progress[i].first, i == 0 ? 0 : progress[i - 1].first);
        EXPECT_EQ(progress[i].second, 6);
    }
    // The gauge starts at position 0 with maximum 6, reaches 6, then is reset to 0; so at least
    // three states.
    const auto states = gauge.States();
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front().maximum, 6);
    EXPECT_EQ(states.front().position, 0);
    EXPECT_EQ(states[states.size() - 2].position, 6);
    EXPECT_EQ(states.back().position, 0);
}

TEST_F(HttpDownloadTest, StopDuringTheBodyKeepsThePartAndTheNextCallResumes) {
    const std::string content = Pattern(20000);
    const std::string size = std::to_string(content.size());
    // The ETag names the version the part holds, so that it may be continued.
    server_.SetHandler([&](const Request& request) {
        if (request.method == "HEAD") {
            return Reply::Http(200, {{"Content-Length", size}, {"ETag", "\"v1\""}}, "", false);
        }
        const std::string range = request.Header("RANGE");  // "bytes=N-"
        // substr(6) skips "bytes=" and leaves the start offset N.
        const std::size_t from = std::stoul(range.substr(6));
        Reply reply =
            Reply::Http(206,
                        {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                               std::to_string(content.size() - 1) + "/" + size},
                         {"ETag", "\"v1\""}},
                        content.substr(from));
        // 500-byte chunks every 10 ms spread the 20000 bytes over about 40 chunks, which leaves
        // time to stop partway.
        reply.chunkSize = 500;
        reply.chunkDelay = 10ms;
        return reply;
    });
    std::atomic<std::int64_t> received{0};
    bar_.SetOnProgress([&](std::int64_t position, std::int64_t) { received = position; });
    // Waits until 2000 bytes are reported or 500 rounds of 2 ms (about 1 s) have passed, then
    // stops the running call from this thread.
    std::thread stopper([&] {
        for (int i = 0; i < 500 && received.load() < 2000; ++i) {
            std::this_thread::sleep_for(2ms);
        }
        bar_.Stop();
    });
    const bool first = Fetch("/a.jpg");
    stopper.join();
    EXPECT_FALSE(first);
    EXPECT_NE(bar_.LastError().find("stopped"), std::string::npos) << bar_.LastError();
    const std::string part = ReadFile(Local());
    // The kept part is at least the 2000 bytes seen, short of the whole file, and an exact prefix
    // of it.
    ASSERT_GE(part.size(), 2000u);
    ASSERT_LT(part.size(), content.size());
    EXPECT_EQ(part, content.substr(0, part.size()));

    // A Stop between calls has no effect on the next call.
    bar_.Stop();
    ASSERT_TRUE(Fetch("/a.jpg")) << bar_.LastError();
    // The resumed GET starts at the kept part's size, so the two calls together yield the whole
    // content.
    EXPECT_EQ(server_.Requests().back().Header("RANGE"),
              "bytes=" + std::to_string(part.size()) + "-");
    EXPECT_EQ(ReadFile(Local()), content);
}

TEST_F(HttpDownloadTest, StopEndsATlsHandshakeThatNeverCompletes) {
    // The scripted server speaks no TLS: it waits for a request head forever.
    const std::string address = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/a.jpg";
    // After 200 ms, Stop must end a connect that is still waiting on the handshake.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        bar_.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const bool result = bar_.HttpDownLoad(address, Local(), 80, false, "", 8080, "", "");
    stopper.join();
    EXPECT_FALSE(result);
    // The 3 s bound, together with the "stopped" text, shows that Stop ended the call rather than
    // some other failure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_NE(bar_.LastError().find("stopped"), std::string::npos) << bar_.LastError();
    EXPECT_FALSE(LocalExists());
}

// The pass-level cancel: a download that starts once it holds fails at once
// (a Stop sent before the start is cleared by it, this is not), and a bar
// without it downloads again.
TEST_F(HttpDownloadTest, APassCancelEndsADownloadThatStartsAfterIt) {
    // The cancel flag is set before the call.
    std::atomic<bool> cancel{true};
    bar_.SetPassCancel(&cancel);
    // This Stop comes before the call and is cleared when the call starts; the pass cancel still
    // ends the call before any request is sent.
    bar_.Stop();
    EXPECT_FALSE(Fetch("/a.jpg"));
    EXPECT_NE(bar_.LastError().find("stopped"), std::string::npos) << bar_.LastError();
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_FALSE(LocalExists());

    // With the pass cancel removed, the same bar downloads normally again.
    bar_.SetPassCancel(nullptr);
    server_.Enqueue(HeadAnswer(2));
    server_.Enqueue(RangeAnswer("ok", 0, 2));
    ASSERT_TRUE(Fetch("/a.jpg")) << bar_.LastError();
    EXPECT_EQ(ReadFile(Local()), "ok");
}

// --- ports, defaults, lengths ------------------------------------------------

TEST_F(HttpDownloadTest, PortsOfZeroStoreTheDefaultsAndTheWrittenPortIsUsed) {
    server_.Enqueue(HeadAnswer(2));
    server_.Enqueue(RangeAnswer("ok", 0, 2));
    // These values are set first, then overwritten: a port of 0 passed to HttpDownLoad stores 80
    // and 8080.
    bar_.SetHttpServerPort(1234);
    bar_.SetHttpProxyPort(4321);
    ASSERT_TRUE(bar_.HttpDownLoad(server_.Url("/a.jpg"), Local(), 0, false, "", 0, "", ""))
        << bar_.LastError();
    EXPECT_EQ(bar_.HttpServerPort(), 80);
    EXPECT_EQ(bar_.HttpProxyPort(), 8080);
    // The connection still used the port written in the URL, as the Host line shows.
    EXPECT_EQ(server_.Requests().at(0).Header("Host"),
              "127.0.0.1:" + std::to_string(server_.Port()));
}

// A default-built bar, checked property by property.
TEST(TDownBarDefaults, PropertiesStartAsDocumented) {
    const TDownBar bar;
    EXPECT_EQ(bar.Version(), "1.00");
    EXPECT_EQ(bar.Kind(), downloadbar::TGaugeKind::gkHorizontalBar);
    EXPECT_TRUE(bar.ShowText());
    EXPECT_EQ(bar.BorderStyle(), downloadbar::TBorderStyle::bsSingle);
    EXPECT_EQ(bar.ForeColor(), 0u);
    EXPECT_EQ(bar.BackColor(), 16777215u);
    EXPECT_EQ(bar.HttpServerPort(), 80);
    EXPECT_FALSE(bar.HttpIsProxy());
    EXPECT_EQ(bar.HttpProxyPort(), 8080);
    EXPECT_EQ(bar.FtpServerPort(), 21);
    EXPECT_EQ(bar.FtpServerDir(), "\\");
    EXPECT_EQ(bar.ReadTimeout(), 60s);
}

// The connection settings travel as one record; the properties read it, and
// a read time-out of 0 keeps the one before.
TEST(TDownBarSettings, PassedWholeAndReadByTheProperties) {
    TDownBar bar;
    bar.SetReadTimeout(5s);
    downloadbar::TDownBarSettings settings;
    settings.HttpServerPort = 81;
    settings.HttpIsProxy = true;
    settings.Context.proxy.host = "proxy";
    settings.Context.proxy.port = 3128;
    settings.Context.proxy.user = "user";
    settings.Context.proxy.password = "secret";
    // A timeout of 0 keeps the 5 s set before, as the check below shows.
    settings.ReadTimeout = 0s;
    bar.SetSettings(settings);
    EXPECT_EQ(bar.HttpServerPort(), 81);
    EXPECT_TRUE(bar.HttpIsProxy());
    EXPECT_EQ(bar.HttpProxyHost(), "proxy");
    EXPECT_EQ(bar.HttpProxyPort(), 3128);
    EXPECT_EQ(bar.HttpProxyUserName(), "user");
    EXPECT_EQ(bar.HttpProxyPassWord(), "secret");
    EXPECT_EQ(bar.ReadTimeout(), 5s);

    // Settings() gives back the whole record, and a copy of it compares equal.
    TDownBar copy;
    copy.SetSettings(bar.Settings());
    EXPECT_EQ(copy.Settings(), bar.Settings());
}

TEST_F(HttpDownloadTest, FilesOfMoreThanFourGigabytesResume) {
    // A sparse file stands for the 5 GB already on disk; the search lifts
    // the size limit of one picture.
    platform::CrawlPolicyOptions unbounded;
    // A limit of 0 lifts the byte limit, per the comment above.
    unbounded.pictureByteLimit = 0;
    platform::RequestContext context = TDownBarSettings::OwnContext();
    context.policy = std::make_shared<platform::CrawlPolicy>(unbounded);
    bar_.SetRequestContext(context);
    // 5'000'000'000 is above 2^32 (4'294'967'296), so the offset must be held in 64 bits for the
    // RANGE to read bytes=5000000000-.
    const std::int64_t held = 5'000'000'000;
    WriteFile(Local(), "");
    std::filesystem::resize_file(Local(), static_cast<std::uintmax_t>(held));
    server_.Enqueue(HeadAnswer(held + 4));
    server_.Enqueue(RangeAnswer("tail", held, held + 4));
    ASSERT_TRUE(Fetch("/big.bin")) << bar_.LastError();
    EXPECT_EQ(server_.Requests().at(1).Header("RANGE"), "bytes=5000000000-");
    // The 4 bytes of "tail" are appended after the held 5 GB: 5'000'000'004 bytes in all.
    EXPECT_EQ(std::filesystem::file_size(Local()), static_cast<std::uintmax_t>(held + 4));
}

// The first call fails while connecting to a closed port; the second gets 407 from the scripted
// proxy. Neither error may be empty, and neither may contain the password or the second string
// searched for.
TEST_F(HttpDownloadTest, ProxyPasswordNeverShowsInTheError) {
    const std::uint16_t closed = FreeLoopbackPort();
    EXPECT_FALSE(bar_.HttpDownLoad("http://pictures.example/a.jpg", Local(), 80, true, "127.0.0.1",
                                   closed, "alice", "hunter2"));
    server_.Enqueue(Reply::Http(407, {{"Proxy-Authenticate", "Basic realm=\"p\""}}, ""));
    server_.Enqueue(Reply::Http(407, {{"Proxy-Authenticate", "Basic realm=\"p\""}}, ""));
    // This is still the first call's error; the replies enqueued just above are used only by the
    // next call.
    const std::string first = bar_.LastError();
    EXPECT_FALSE(bar_.HttpDownLoad("http://pictures.example/a.jpg", Local(), 80, true, "127.0.0.1",
                                   server_.Port(), "alice", "hunter2"));
    for (const std::string& error : {first, bar_.LastError()}) {
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
        EXPECT_EQ(error.find("aHVudGVyMg"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace korvel::test
