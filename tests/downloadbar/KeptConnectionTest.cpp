// The bar's HEAD and GET, and the next file's, go over one connection while
// the server keeps it open; any doubt about the connection costs a new one,
// never a failure or a wrong byte.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <string>

#include "downloadbar/TDownBar.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using namespace std::chrono_literals;

// An answer that leaves the connection open for the next request: the
// server reads on, and the answer no longer says "Connection: close".
Reply Kept(Reply reply) {
    reply.keepAlive = true;
    const std::string close = "Connection: close\r\n";
    const std::size_t head = reply.bytes.find("\r\n\r\n");
    const std::size_t at = reply.bytes.find(close);
    if (at != std::string::npos && at < head) {
        reply.bytes.erase(at, close.size());
    }
    return reply;
}

// A whole file answered to "Range: bytes=0-" on a connection kept open.
Reply KeptRange(const std::string& body) {
    return Kept(RangeAnswer(body, 0, static_cast<std::int64_t>(body.size())));
}

class KeptConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-kept");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }

    std::string Local(const std::string& name) const { return folder_ + "/" + name; }
    bool Fetch(const std::string& path, const std::string& name) {
        return bar_.HttpDownLoad(server_.Url(path), Local(name), 80, false, "", 8080, "", "");
    }

    ScriptedServer server_;
    TDownBar bar_;
    std::string folder_;
};

TEST_F(KeptConnectionTest, TwoFilesTakeOneConnectionWhileTheServerKeepsIt) {
    const std::string first = Pattern(70'000);
    const std::string second = Pattern(5'000, 7);
    server_.Enqueue(Kept(HeadAnswer(70'000)));
    server_.Enqueue(KeptRange(first));
    server_.Enqueue(Kept(HeadAnswer(5'000)));
    server_.Enqueue(KeptRange(second));
    ASSERT_TRUE(Fetch("/a.jpg", "a.jpg")) << bar_.LastError();
    ASSERT_TRUE(Fetch("/b.jpg", "b.jpg")) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local("a.jpg")) == first);
    EXPECT_TRUE(ReadFile(Local("b.jpg")) == second);
    ASSERT_EQ(server_.RequestCount(), 4u);
    EXPECT_EQ(server_.AcceptedConnections(), 1);
}

// A file of another server, and one of a server that cannot be reached, in
// between: the first server's connection is still kept for its next file.
TEST_F(KeptConnectionTest, OtherServersInBetweenLeaveTheKeptConnection) {
    ScriptedServer other;
    const std::string first = Pattern(2'000);
    const std::string between = Pattern(3'000, 5);
    const std::string last = Pattern(4'000, 9);
    server_.Enqueue(Kept(HeadAnswer(2'000)));
    server_.Enqueue(KeptRange(first));
    other.Enqueue(Kept(HeadAnswer(3'000)));
    other.Enqueue(KeptRange(between));
    server_.Enqueue(Kept(HeadAnswer(4'000)));
    server_.Enqueue(KeptRange(last));
    ASSERT_TRUE(Fetch("/a.jpg", "a.jpg")) << bar_.LastError();
    ASSERT_TRUE(bar_.HttpDownLoad(other.Url("/b.jpg"), Local("b.jpg"), 80, false, "", 8080, "", ""))
        << bar_.LastError();
    // Port 1 on loopback: nothing listens there.
    EXPECT_FALSE(
        bar_.HttpDownLoad("http://127.0.0.1:1/c.jpg", Local("c.jpg"), 80, false, "", 8080, "", ""));
    ASSERT_TRUE(Fetch("/d.jpg", "d.jpg")) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local("b.jpg")) == between);
    EXPECT_TRUE(ReadFile(Local("d.jpg")) == last);
    EXPECT_EQ(server_.AcceptedConnections(), 1);
    EXPECT_EQ(other.AcceptedConnections(), 1);
}

// --- what the HEAD answer says about its connection -------------------------

struct HeadCase {
    const char* name;
    friend void PrintTo(const HeadCase& value, std::ostream* out) { *out << value.name; }
    const char* head;  // the HEAD answer, without its blank line
    int connections;   // for the HEAD and the GET together
};

class HeadAnswers : public KeptConnectionTest, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeadAnswers, DecideWhetherTheGetTakesTheSameConnection) {
    const std::string body = Pattern(3'000);
    // The server itself keeps every connection; only what the answer says counts.
    Reply head = Reply::Raw(std::string(GetParam().head) + "\r\n");
    head.keepAlive = true;
    server_.Enqueue(head);
    server_.Enqueue(KeptRange(body));
    ASSERT_TRUE(Fetch("/p.jpg", "p.jpg")) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local("p.jpg")) == body);
    EXPECT_EQ(server_.AcceptedConnections(), GetParam().connections);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadAnswers,
    ::testing::Values(
        HeadCase{"Http11", "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n", 1},
        HeadCase{"Http11Close", "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: close\r\n",
                 2},
        HeadCase{"Http11CloseAmongTokens",
                 "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nconnection: Upgrade, CLOSE\r\n", 2},
        HeadCase{"Http10", "HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n", 2},
        HeadCase{"Http10KeepAlive",
                 "HTTP/1.0 200 OK\r\nContent-Length: 3000\r\nConnection: Keep-Alive\r\n", 1},
        // Bytes after a HEAD answer belong to no request: doubt.
        HeadCase{"HeadWithABody", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\njunk", 2}),
    [](const auto& param) { return std::string(param.param.name); });

// --- a kept connection that the server closes --------------------------------

struct CloseCase {
    const char* name;
    friend void PrintTo(const CloseCase& value, std::ostream* out) { *out << value.name; }
    bool reset;       // a TCP reset instead of a FIN
    bool afterAsked;  // the server closes only when the next request has come
};

class ServerCloses : public KeptConnectionTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ServerCloses, AKeptConnectionIsReplacedWithoutAFailureOrAWrongByte) {
    const CloseCase& c = GetParam();
    const std::string first = Pattern(20'000);
    const std::string second = Pattern(30'000, 3);
    server_.Enqueue(Kept(HeadAnswer(20'000)));
    Reply last = KeptRange(first);
    if (!c.afterAsked) {
        // The answer lets the connection stay, but the server ends it.
        last.keepAlive = false;
        last.reset = c.reset;
    }
    server_.Enqueue(last);
    if (c.afterAsked) {
        Reply gone = Reply::Raw("");
        gone.closeAfter = 0;
        gone.reset = c.reset;
        server_.Enqueue(gone);
    }
    server_.Enqueue(Kept(HeadAnswer(30'000)));
    server_.Enqueue(KeptRange(second));
    ASSERT_TRUE(Fetch("/a.jpg", "a.jpg")) << bar_.LastError();
    ASSERT_TRUE(Fetch("/b.jpg", "b.jpg")) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local("a.jpg")) == first);
    EXPECT_TRUE(ReadFile(Local("b.jpg")) == second);
    EXPECT_EQ(server_.AcceptedConnections(), 2);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), c.afterAsked ? 5u : 4u);
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().Header("RANGE"), "bytes=0-");
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerCloses,
                         ::testing::Values(CloseCase{"ClosedBetweenFiles", false, false},
                                           CloseCase{"ResetBetweenFiles", true, false},
                                           CloseCase{"ClosedWhenAskedAgain", false, true},
                                           CloseCase{"ResetWhenAskedAgain", true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A GET answer whose body is not read to its end (the file is refused)
// leaves its connection; the next file starts on a new one.
TEST_F(KeptConnectionTest, AnAnswerNotReadToItsEndIsNotKept) {
    server_.Enqueue(Kept(HeadAnswer(1'000)));
    server_.Enqueue(Kept(Reply::Http(404, {}, "<html>gone</html>")));
    const std::string body = Pattern(1'000);
    server_.Enqueue(Kept(HeadAnswer(1'000)));
    server_.Enqueue(KeptRange(body));
    EXPECT_FALSE(Fetch("/gone.jpg", "gone.jpg"));
    ASSERT_TRUE(Fetch("/b.jpg", "b.jpg")) << bar_.LastError();
    EXPECT_TRUE(ReadFile(Local("b.jpg")) == body);
    EXPECT_EQ(server_.AcceptedConnections(), 2);
}

}  // namespace
}  // namespace korvel::test
