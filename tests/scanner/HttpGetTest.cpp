/*
 * Tests THttpGet, one fetch slot. Start cracks a URL into CrackUrl and calls StartFetch, a worker
 * THttpThread fetches it and reports back through the dispatcher, and the fetch counts as finished
 * once State reaches 4. Each test then reads the slot's results: Succeeded, Rejected, StatusCode,
 * Body, ContentLength, RawHeaders, and the Failure and FailReason texts. Table cases cover how
 * content types, lengths, authentication challenges and redirects end a fetch, and the text each
 * failure gives. Single tests cover the request sent, the headers callback, deadlines, aborts at
 * each stage, parallel fetches, proxies, TLS verification, where credentials may go, and the page
 * size limit.
 */
#include "scanner/HttpGet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/TlsConfig.h"
#include "platform/UrlParts.h"
#include "scanner/ConnectionLimits.h"
#include "scanner/HttpThread.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Tinyproxy.h"
#include "tests/support/TlsServer.h"

namespace korvel::scanner {
namespace {

using namespace std::chrono_literals;
using test::Reply;

// The Authorization value expected for the fixture's own server credentials.
constexpr const char* kBasicUserSecret = "Basic dXNlcjpzZWNyZXQ=";       // user:secret
constexpr const char* kBasicProxySecret = "Basic cHVzZXI6cHNlY3JldA==";  // puser:psecret

class HttpGetTest : public ::testing::Test {
protected:
    HttpGetTest() {
        // Connections go direct, and the proxy tests switch to UseProxy. TimeOut counts seconds,
        // as the "timed out after 1 s" reason for a TimeOut of 1 shows.
        slot.Request.Context.proxy.mode = platform::ProxyMode::Direct;
        slot.Request.Context.userName = "user";
        slot.Request.Context.password = "secret";
        // The credentials belong to the scripted server (the start address's).
        slot.Request.Context.credentialsOrigin = platform::UrlOrigin(server.BaseUrl());
        slot.Request.Context.proxy.user = "puser";
        slot.Request.Context.proxy.password = "psecret";
        slot.Request.TimeOut = 20;
    }

    ~HttpGetTest() override {
        // No worker may outlive the dispatcher it reports to.
        slot.AbortFetch();
        // The wait allows up to five seconds for the worker to let go of the slot.
        dispatcher.RunUntil([this] { return slot.Thread == nullptr; }, 5s);
    }

    // Starts a fetch the way the scheduler does.
    void Start(const std::string& url) {
        // State is set to 2 before StartFetch. StartFetch then moves it to 3 when a worker starts
        // and to 1 when the URL does not crack, as the tests below expect.
        slot.CrackUrl.Crack(url, "");
        slot.State = 2;
        slot.StartFetch();
    }

    bool WaitUntilFinished(std::chrono::milliseconds limit = 10s) {
        // Returns false when the limit passes with the fetch still open; the connect test uses
        // this to show that the fetch is still connecting.
        return dispatcher.RunUntil([this] { return slot.State == 4; }, limit);
    }

    platform::Dispatcher dispatcher;
    test::ScriptedServer server;
    THttpGet slot{dispatcher};
};

// One table row. Its replies answer successive requests in turn, contentLength is the announced
// length (0 when no Content-Length is sent), and requests counts what the server sees.
struct FetchCase {
    const char* name;
    std::vector<Reply> replies;
    bool succeeded;
    bool rejected;
    int statusCode;
    std::string body = {};
    std::int64_t contentLength = 0;
    std::size_t requests = 1;
    std::string secondAuthorization = {};  // Authorization sent with the second request
};

// gtest prints a row by its name instead of dumping its bytes.
void PrintTo(const FetchCase& c, std::ostream* out) {
    *out << c.name;
}

// 30 bytes long, which is the contentLength the table expects for it.
const std::string kPage = "<html><body>page</body></html>";
const std::string kLongHeader(3000, 'v');

std::vector<FetchCase> FetchCases() {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const Headers html = {{"Content-Type", "text/html"}};
    Headers longHead = html;
    // Four Set-Cookie lines of over 3000 bytes each make a head of more than 12000 bytes, far past
    // 2048.
    for (int i = 0; i < 4; ++i) {
        longHead.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=" + kLongHeader);
    }
    // Rows worth noting: a charset after text/html is accepted, while application/xhtml+xml and
    // "TEXT/HTML" are rejected rather than failed. A 404 page is read as a success with its
    // 13-byte body. A 401 is answered once with the credentials, and a second 401 fails. A 407
    // followed by a 401 fails. A redirect costs one more request.
    return {
        {"Html", {Reply::Html(kPage)}, true, false, 200, kPage, 30},
        {"HtmlWithCharset",
         {Reply::Http(200, {{"Content-Type", "text/html; charset=utf-8"}}, kPage)},
         true,
         false,
         200,
         kPage,
         30},
        {"XhtmlRefused",
         {Reply::Http(200, {{"Content-Type", "application/xhtml+xml"}}, kPage)},
         false,
         true,
         200},
        {"CapitalisedHtmlRefused",
         {Reply::Http(200, {{"Content-Type", "TEXT/HTML"}}, kPage)},
         false,
         true,
         200},
        {"NoContentTypeFailsUnrefused", {Reply::Http(200, {}, kPage)}, false, false, 200},
        {"NoContentLength", {Reply::Http(200, html, kPage, false)}, true, false, 200, kPage, 0},
        {"NotFoundPageIsRead",
         {Reply::Html("<h1>gone</h1>", 404)},
         true,
         false,
         404,
         "<h1>gone</h1>",
         13},
        {"EmptyBodyFails", {Reply::Html("")}, false, false, 200},
        {"CredentialsAfter401",
         {Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"r\""}, html[0]}, "no"),
          Reply::Html(kPage)},
         true,
         false,
         200,
         kPage,
         30,
         2,
         kBasicUserSecret},
        {"Second401Fails",
         {Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"r\""}, html[0]}, "no"),
          Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"r\""}, html[0]}, "no")},
         false,
         false,
         401,
         "",
         0,
         2,
         kBasicUserSecret},
        {"Credentials407Then401Fails",
         {Reply::Http(407, {{"Proxy-Authenticate", "Basic realm=\"p\""}, html[0]}, "no"),
          Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"r\""}, html[0]}, "no")},
         false,
         false,
         401,
         "",
         0,
         2},
        {"RedirectFollowed",
         {Reply::Http(302, {{"Location", "/moved.html"}}, "moved"), Reply::Html(kPage)},
         true,
         false,
         200,
         kPage,
         30,
         2},
        {"HeadOver2048Bytes", {Reply::Http(200, longHead, kPage)}, true, false, 200, kPage, 30},
    };
}

class FetchTable : public HttpGetTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(FetchTable, Outcome) {
    const FetchCase& c = GetParam();
    for (const Reply& reply : c.replies) {
        server.Enqueue(reply);
    }
    Start(server.Url("/page.html"));
    // By the time Start returns, State has already moved from 2 to 3; everything else arrives
    // through the dispatcher.
    EXPECT_EQ(slot.State, 3);
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_EQ(slot.Succeeded, c.succeeded);
    EXPECT_EQ(slot.Rejected, c.rejected);
    EXPECT_EQ(slot.StatusCode, c.statusCode);
    EXPECT_EQ(slot.Body, c.body);
    EXPECT_EQ(slot.ContentLength, c.contentLength);
    EXPECT_FALSE(slot.Running);
    EXPECT_EQ(slot.Thread, nullptr);
    // A failure always says what went wrong and where; nothing else does.
    if (c.succeeded || c.rejected) {
        EXPECT_EQ(slot.Failure, "");
    } else {
        EXPECT_EQ(slot.Failure.rfind(server.Url("/page.html") + ": ", 0), 0u) << slot.Failure;
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), c.requests);
    // In every row the first request goes without Authorization, even though credentials are set
    // for this server.
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    if (c.requests > 1) {
        EXPECT_EQ(requests[1].Header("Authorization"), c.secondAuthorization);
    }
    if (c.succeeded) {
        // A successful fetch keeps the head from its status line to the blank line that ends it.
        EXPECT_EQ(slot.RawHeaders.rfind("HTTP/1.1 " + std::to_string(c.statusCode), 0), 0u);
        EXPECT_EQ(slot.RawHeaders.substr(slot.RawHeaders.size() - 4), "\r\n\r\n");
    }
}

// The name generator makes each row appear under its own name.
INSTANTIATE_TEST_SUITE_P(Replies, FetchTable, ::testing::ValuesIn(FetchCases()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(HttpGetTest, LongHeadReachesTheSlotWhole) {
    server.Enqueue(
        Reply::Http(200, {{"Content-Type", "text/html"}, {"X-Long", kLongHeader}}, kPage));
    Start(server.Url("/"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_TRUE(slot.Succeeded);
    // The single 3000-byte header is kept whole, its line ending included.
    EXPECT_GT(slot.RawHeaders.size(), 3000u);
    EXPECT_NE(slot.RawHeaders.find("X-Long: " + kLongHeader + "\r\n"), std::string::npos);
}

TEST_F(HttpGetTest, SendsGetHttp10WithReferrerAgentAndNoCache) {
    server.Enqueue(Reply::Html(kPage));
    slot.Referer = "http://from.example/list.html";
    slot.Request.Context.agent = "KorvelTest/2";
    Start(server.Url("/dir/page.html?a=%41&b#fragment"));
    ASSERT_TRUE(WaitUntilFinished());
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string raw = server.Requests().at(0).raw;
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // The fragment is dropped and the query is sent exactly as given, %41 included, in an HTTP/1.0
    // request whose Host line names the port.
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET /dir/page.html?a=%41&b HTTP/1.0");
    for (const std::string& line :
         {"Host: " + host, std::string("Referer: http://from.example/list.html"),
          std::string("User-Agent: KorvelTest/2"), std::string("Pragma: no-cache")}) {
        EXPECT_NE(raw.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << raw;
    }
    // No Authorization is sent, although the fixture's credentials belong to this very server.
    EXPECT_EQ(raw.find("Authorization"), std::string::npos);
}

TEST_F(HttpGetTest, HeadersCallbackSeesTheHeadAndMayRefuse) {
    server.Enqueue(
        Reply::Http(200, {{"Content-Type", "text/html"}, {"Content-Length", "30"}}, kPage));
    slot.Depth = 3;
    int calls = 0;
    // The callback runs on the main thread with the fetch's worker and finds accept already true.
    // Setting it to false ends the fetch as rejected, with no body.
    slot.OnHeaders = [&](THttpThread& thread, const std::string& url, const std::string& raw,
                         int status, const std::string& type, std::int64_t length, int depth,
                         bool& accept) {
        ++calls;
        EXPECT_TRUE(dispatcher.IsMainThread());
        EXPECT_EQ(&thread, slot.Thread);
        EXPECT_EQ(url, server.Url("/p.html"));
        EXPECT_EQ(raw, slot.RawHeaders);
        EXPECT_EQ(status, 200);
        EXPECT_EQ(type, "text/html");
        // 30 is the Content-Length sent, which is the length of kPage.
        EXPECT_EQ(length, 30);
        EXPECT_EQ(depth, 3);
        EXPECT_TRUE(accept);
        accept = false;
    };
    Start(server.Url("/p.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(slot.Rejected);
    EXPECT_FALSE(slot.Succeeded);
    EXPECT_EQ(slot.Body, "");
}

TEST_F(HttpGetTest, UncrackableUrlGoesBackToIdleWithoutWorker) {
    Start("not a url");
    // No worker was made, so there is nothing to wait for.
    EXPECT_EQ(slot.State, 1);
    EXPECT_EQ(slot.Thread, nullptr);
    EXPECT_FALSE(slot.Running);
}

// Each 20-byte chunk comes 100 ms after the last, so no single wait is long, yet the whole body
// needs about two seconds. With a one-second TimeOut the fetch must fail before 1.8 s, which means
// the deadline covers the whole fetch.
TEST_F(HttpGetTest, BodyTricklingPastTheDeadlineFails) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    Reply reply = Reply::Raw(head + std::string(400, 'x'));
    reply.chunkSize = 20;
    reply.chunkDelay = 100ms;  // all of it would take two seconds
    server.Enqueue(reply);
    slot.Request.TimeOut = 1;
    const auto start = std::chrono::steady_clock::now();
    Start(server.Url("/slow.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1800ms);
    EXPECT_FALSE(slot.Succeeded);
    EXPECT_FALSE(slot.Rejected);
    // The status from the head is kept; the partial body is not.
    EXPECT_EQ(slot.StatusCode, 200);
    EXPECT_EQ(slot.Body, "");
}

TEST_F(HttpGetTest, AbortDuringASlowBodyEndsTheFetchAtOnce) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    Reply reply = Reply::Raw(head + std::string(100, 'x'));
    // The first chunk is the head plus ten body bytes, and ten seconds then pass before the next
    // one.
    reply.chunkSize = head.size() + 10;
    reply.chunkDelay = 10s;
    server.Enqueue(reply);
    bool headers = false;
    slot.OnHeaders = [&](THttpThread&, const std::string&, const std::string&, int,
                         const std::string&, std::int64_t, int, bool&) { headers = true; };
    Start(server.Url("/"));
    ASSERT_TRUE(dispatcher.RunUntil([&] { return headers; }, 5s));
    dispatcher.RunUntil([] { return false; }, 100ms);  // the worker is now waiting for body bytes
    const auto start = std::chrono::steady_clock::now();
    slot.AbortFetch();
    // Running turns false at once; State follows through the dispatcher, within 500 ms.
    EXPECT_FALSE(slot.Running);
    ASSERT_TRUE(WaitUntilFinished(2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_FALSE(slot.Succeeded);
    EXPECT_FALSE(slot.Rejected);
    server.Stop();
}

// A loopback listener whose accept queue is full and never drained: Linux
// drops further SYNs, so a new connection stays in connecting for as long as
// the client keeps retrying, as with a host that never answers.
class FullBacklogListener {
public:
    FullBacklogListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // The zeroed address asks for port 0, so the system picks a port, which is read back with
        // getsockname.
        port_ = ntohs(address.sin_port);
        // Three non-blocking connects that nobody accepts fill the queue; the short sleep gives
        // their handshakes time to happen.
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(filler, F_SETFL, O_NONBLOCK);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
        std::this_thread::sleep_for(100ms);
    }
    ~FullBacklogListener() {
        for (const int filler : fillers_) {
            ::close(filler);
        }
        ::close(listener_);
    }
    // The listener owns its descriptors, so a copy would close them twice.
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(HttpGetTest, AbortDuringAConnectThatNeverCompletes) {
    FullBacklogListener listener;
    Start("http://127.0.0.1:" + std::to_string(listener.Port()) + "/");
    // Still connecting after a while: the premise of the test.
    EXPECT_FALSE(WaitUntilFinished(600ms));
    const auto start = std::chrono::steady_clock::now();
    slot.AbortFetch();
    ASSERT_TRUE(WaitUntilFinished(2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_FALSE(slot.Succeeded);
    // No byte came back, so there is no status.
    EXPECT_EQ(slot.StatusCode, 0);
}

// Up to ConcurrentDownloads fetches reach one server at the same time.
TEST(HttpGetLimits, SixFetchesToOneServerRunAtOnce) {
    constexpr int kCount = 6;
    RaiseConnectionLimits(kCount);
    platform::Dispatcher dispatcher;
    test::ScriptedServer server([](const test::Request&) {
        Reply hold;
        hold.hold = true;  // answers nothing until the server stops
        return hold;
    });
    std::vector<std::unique_ptr<THttpGet>> slots;
    for (int i = 0; i < kCount; ++i) {
        // Each slot is started by hand in the same steps as Start, since this test has no fixture.
        slots.push_back(std::make_unique<THttpGet>(dispatcher));
        slots.back()->Request.Context.proxy.mode = platform::ProxyMode::Direct;
        slots.back()->CrackUrl.Crack(server.Url("/" + std::to_string(i) + ".html"), "");
        slots.back()->State = 2;
        slots.back()->StartFetch();
    }
    EXPECT_TRUE(server.WaitForRequests(kCount, 5s));
    // A peak of six connections shows that all six fetches were connected at the same moment, none
    // waiting for another.
    EXPECT_EQ(server.PeakConnections(), kCount);
    for (auto& slot : slots) {
        slot->AbortFetch();
    }
    // Aborting every held fetch must finish all six within 3 s.
    EXPECT_TRUE(dispatcher.RunUntil(
        [&] {
            for (auto& slot : slots) {
                if (slot->State != 4) {
                    return false;
                }
            }
            return true;
        },
        3s));
}

TEST_F(HttpGetTest, SlotFreedDuringAFetchCutsTheWorkerLoose) {
    Reply hold;
    hold.hold = true;
    server.Enqueue(hold);
    auto doomed = std::make_unique<THttpGet>(dispatcher);
    doomed->Request.Context.proxy.mode = platform::ProxyMode::Direct;
    doomed->CrackUrl.Crack(server.Url("/"), "");
    doomed->State = 2;
    doomed->StartFetch();
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    doomed.reset();
    // The worker ends and frees itself without touching the freed slot
    // (the sanitizers would see it); the server sees its connection close.
    dispatcher.RunUntil([] { return false; }, 300ms);
    SUCCEED();
}

TEST_F(HttpGetTest, ThroughTinyproxyWithBasicProxyAuthentication) {
    test::Tinyproxy proxy("puser", "psecret");
    slot.Request.Context.proxy.mode = platform::ProxyMode::UseProxy;
    slot.Request.Context.proxy.host = "127.0.0.1";
    slot.Request.Context.proxy.port = proxy.Port();
    server.SetHandler([](const test::Request&) { return Reply::Html(kPage); });

    Start(server.Url("/via-proxy.html"));
    ASSERT_TRUE(WaitUntilFinished());
    // The proxy's log is printed on failure to show how it handled the request.
    EXPECT_TRUE(slot.Succeeded) << proxy.Log();
    EXPECT_EQ(slot.StatusCode, 200);
    EXPECT_EQ(slot.Body, kPage);
    ASSERT_EQ(server.RequestCount(), 1u);
    // Only the proxy saw the credentials, and it forwarded the request.
    EXPECT_FALSE(server.Requests().at(0).HasHeader("Proxy-Authorization"));
    EXPECT_NE(server.Requests().at(0).Header("Via").find("tinyproxy"), std::string::npos);

    // With the wrong proxy password the request must not get past the proxy, so the server still
    // counts only one request.
    slot.Request.Context.proxy.password = "wrong";
    Start(server.Url("/via-proxy.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_FALSE(slot.Succeeded);
    EXPECT_FALSE(slot.Rejected);
    // tinyproxy answers wrong credentials with 401 rather than a second 407.
    EXPECT_TRUE(slot.StatusCode == 407 || slot.StatusCode == 401) << slot.StatusCode;
    EXPECT_EQ(server.RequestCount(), 1u);
}

// Through a proxy, https goes through a tunnel; the proxy's 407 to the
// tunnel request is answered like any other.
TEST_F(HttpGetTest, HttpsThroughTinyproxyTunnelWithAuthentication) {
    test::Tinyproxy proxy("puser", "psecret");
    test::TlsServer tls;
    tls.SetReply("/tunnel.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>t</p>");
    // Restore puts the program-wide CA file back when the test ends, even when an assertion ends
    // it early.
    struct Restore {
        ~Restore() { platform::SetCaFile(""); }
    } restore;
    platform::SetCaFile(tls.CertificateFile());
    slot.Request.Context.proxy.mode = platform::ProxyMode::UseProxy;
    slot.Request.Context.proxy.host = "127.0.0.1";
    slot.Request.Context.proxy.port = proxy.Port();
    Start(tls.Url("/tunnel.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_TRUE(slot.Succeeded) << proxy.Log();
    EXPECT_EQ(slot.StatusCode, 200);
    EXPECT_EQ(slot.Body, "<p>t</p>");
    // The first tunnel request went without credentials and was refused.
    const std::string log = proxy.Log();
    std::size_t tunnels = 0;
    // Each "Request" line of the proxy's log is read as a request whose method starts two
    // characters after the next colon. Two CONNECT lines are the refused tunnel request and its
    // retry.
    for (auto at = log.find("Request"); at != std::string::npos; at = log.find("Request", at + 1)) {
        tunnels += log.compare(log.find(':', at) + 2, 7, "CONNECT") == 0 ? 1 : 0;
    }
    EXPECT_EQ(tunnels, 2u) << log;
}

// https is fetched over TLS, and only from a server whose certificate checks.
TEST_F(HttpGetTest, HttpsFromATrustedServerOnly) {
    test::TlsServer tls;
    tls.SetReply("/secure.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>secure</p>");
    struct Restore {
        ~Restore() { platform::SetCaFile(""); }
    } restore;

    platform::SetCaFile(tls.CertificateFile());
    Start(tls.Url("/secure.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_TRUE(slot.Succeeded);
    EXPECT_EQ(slot.StatusCode, 200);
    EXPECT_EQ(slot.Body, "<p>secure</p>");

    platform::SetCaFile("");  // the system store does not know the test's certificate
    Start(tls.Url("/secure.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_FALSE(slot.Succeeded);
    // Verification fails before any answer arrives, so there is no status; the reason follows the
    // URL and ends in the library's own words.
    EXPECT_EQ(slot.StatusCode, 0);
    EXPECT_EQ(slot.Failure.rfind(tls.Url("/secure.html") + ": certificate not trusted (", 0), 0u)
        << slot.Failure;
    EXPECT_EQ(slot.Body, "<p>secure</p>") << "kept from the fetch before";
}

// The request record's own certificate file verifies the peer without the
// program-wide choice, and travels with the record from slot to worker.
TEST_F(HttpGetTest, HttpsVerifiedByTheCertificateFileOfTheRequestSettings) {
    test::TlsServer tls;
    tls.SetReply("/own.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>own</p>");
    // No program-wide file is set, so only the request's own caFile can make this fetch succeed.
    ASSERT_EQ(platform::CaFile(), "");
    slot.Request.Context.caFile = tls.CertificateFile();
    Start(tls.Url("/own.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_TRUE(slot.Succeeded);
    EXPECT_EQ(slot.Body, "<p>own</p>");
}

// The search's credentials go to the server they belong to and to no other,
// wherever the page is and wherever its redirects lead; a server that asks
// for them and does not own them gets none, and the page fails saying so.
struct CredentialsCase {
    const char* name;
    bool startOnOther;       // the page is on the other server, else on the owner
    bool redirectToOther;    // the first answer redirects to the other server
    bool redirectToOwner;    // the first answer redirects to the owner
    bool ownerKnown = true;  // credentialsOrigin names the owner, else it is empty
    // Whether the owner receives the credentials on one request; it is also whether the page
    // succeeds.
    bool ownerGetsThem = false;
};

void PrintTo(const CredentialsCase& c, std::ostream* out) {
    *out << c.name;
}

class CredentialsTable : public HttpGetTest,
                         public ::testing::WithParamInterface<CredentialsCase> {};

TEST_P(CredentialsTable, OnlyTheirOwnServerGetsThem) {
    const CredentialsCase& c = GetParam();
    test::ScriptedServer other;
    // The two servers must differ in origin, or the cases could not tell them apart.
    ASSERT_NE(platform::UrlOrigin(other.BaseUrl()), platform::UrlOrigin(server.BaseUrl()));
    if (!c.ownerKnown) {
        slot.Request.Context.credentialsOrigin.clear();
    }
    // Any request without Authorization gets a 401, and a request with it gets the page.
    const auto challenge = [](const test::Request& request) {
        if (request.HasHeader("Authorization")) {
            return Reply::Html(kPage);
        }
        return Reply::Http(
            401, {{"WWW-Authenticate", "Basic realm=\"r\""}, {"Content-Type", "text/html"}},
            "login");
    };
    test::ScriptedServer& start = c.startOnOther ? other : server;
    const std::string target = c.redirectToOther   ? other.Url("/login.html")
                               : c.redirectToOwner ? server.Url("/login.html")
                                                   : "";
    // Both servers run the same handler: /page.html redirects when the case gives a target, and
    // every other request, the redirect target included, meets the challenge.
    const auto handler = [&](const test::Request& request) {
        if (request.target == "/page.html" && !target.empty()) {
            return Reply::Http(302, {{"Location", target}}, "moved");
        }
        return challenge(request);
    };
    server.SetHandler(handler);
    other.SetHandler(handler);

    Start(start.Url("/page.html"));
    ASSERT_TRUE(WaitUntilFinished());
    // Every authorized request to the owner must carry exactly the fixture's credentials, and at
    // most one is expected.
    std::size_t withCredentials = 0;
    for (const auto& request : server.Requests()) {
        withCredentials += request.HasHeader("Authorization") ? 1 : 0;
        if (request.HasHeader("Authorization")) {
            EXPECT_EQ(request.Header("Authorization"), kBasicUserSecret);
        }
    }
    for (const auto& request : other.Requests()) {
        EXPECT_FALSE(request.HasHeader("Authorization")) << request.raw;
    }
    EXPECT_EQ(withCredentials, c.ownerGetsThem ? 1u : 0u);
    EXPECT_EQ(slot.Succeeded, c.ownerGetsThem);
    if (!c.ownerGetsThem) {
        EXPECT_EQ(slot.StatusCode, 401);
        // The failure names the address that asked: the redirect target when there is one,
        // otherwise the start page.
        const std::string answeredBy = !target.empty() ? target : start.Url("/page.html");
        EXPECT_EQ(
            slot.Failure,
            answeredBy + ": HTTP 401, the server asks for credentials and none are given for it");
    }
    other.Stop();
}

// Only OwnerAsks expects the credentials to be sent. NoOwnerGetsNone clears credentialsOrigin, so
// even the owner's own challenge goes unanswered.
INSTANTIATE_TEST_SUITE_P(
    Servers, CredentialsTable,
    ::testing::Values(CredentialsCase{"OwnerAsks", false, false, false, true, true},
                      CredentialsCase{"OtherServerAsks", true, false, false},
                      CredentialsCase{"RedirectToAnotherServerThatAsks", false, true, false},
                      // The answer would go to the other server first.
                      CredentialsCase{"RedirectFromAnotherServerToTheOwner", true, false, true},
                      CredentialsCase{"NoOwnerGetsNone", false, false, false, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A URL's own user:password go to that URL's own server.
TEST_F(HttpGetTest, CredentialsOfTheUrlGoToItsOwnServer) {
    test::ScriptedServer other;
    other.Enqueue(Reply::Html(kPage));
    // Credentials written in the URL go to the other server on its one request, even though
    // credentialsOrigin names the fixture's server.
    Start("http://bob:pw@127.0.0.1:" + std::to_string(other.Port()) + "/page.html");
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_TRUE(slot.Succeeded);
    const auto requests = other.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic Ym9iOnB3");  // bob:pw
    other.Stop();
}

// What a failed page says: what happened, after the address where it
// happened. `reason` is the whole text after "URL: ", or its beginning when
// it ends with "(" (the library's own words follow).
struct ReasonCase {
    const char* name;
    std::vector<Reply> replies;  // for /page.html, in turn; none: nothing listens
    std::string reason;
    // The fetch's TimeOut, in seconds.
    int timeOut = 20;
    // Every answer redirects back to /page.html.
    bool redirectLoop = false;
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

Reply CutAfter(std::size_t bodyBytes, bool reset) {
    Reply reply = Reply::Http(200, {{"Content-Type", "text/html"}, {"Content-Length", "1000"}},
                              std::string(1000, 'x'));
    // The reply is the head plus 1000 body bytes, so the connection ends after the head and
    // bodyBytes of the body; 100 gives "cut after 100 of 1000 bytes". reset chooses a reset over a
    // plain close, as the case names show.
    reply.closeAfter = reply.bytes.size() - 1000 + bodyBytes;
    reply.reset = reset;
    return reply;
}

Reply Held() {
    // A reply that never answers, so the fetch waits until its TimeOut runs out.
    Reply reply;
    reply.hold = true;
    return reply;
}

std::vector<ReasonCase> ReasonCases() {
    const std::pair<std::string, std::string> html = {"Content-Type", "text/html"};
    // Refused has no replies, which points the test at a port nothing listens on. TooManyRedirects
    // gets its endless redirects from a handler instead, and NoAnswerInTime uses a one-second
    // TimeOut.
    return {
        {"Refused", {}, "connection refused"},
        {"TooManyRedirects", {}, "too many redirects (", 20, true},
        {"LettersForContentLength",
         {Reply::Http(200, {html, {"Content-Length", "many"}}, kPage)},
         "bad Content-Length ("},
        {"ResetInTheBody", {CutAfter(100, true)}, "the connection was cut after 100 of 1000 bytes"},
        {"ClosedInTheBody",
         {CutAfter(100, false)},
         "the connection was cut after 100 of 1000 bytes"},
        {"NoAnswerInTime", {Held()}, "timed out after 1 s without an answer", 1},
        {"NoContentType",
         {Reply::Http(200, {}, kPage)},
         "the answer (HTTP 200) has no Content-Type"},
        {"EmptyPage", {Reply::Html("")}, "the page is empty (HTTP 200)"},
        {"CredentialsRefused",
         {Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"r\""}, html}, "no"),
          Reply::Http(401, {{"WWW-Authenticate", "Basic realm=\"r\""}, html}, "no")},
         "HTTP 401, the credentials were refused"},
    };
}

class ReasonTable : public HttpGetTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReasonTable, SaysWhatHappenedAndWhere) {
    const ReasonCase& c = GetParam();
    std::string url = server.Url("/page.html");
    if (c.redirectLoop) {
        server.SetHandler([](const test::Request&) {
            return Reply::Http(302, {{"Location", "/page.html"}}, "again");
        });
    } else if (c.replies.empty()) {
        // A free loopback port has no listener, so the connection is refused.
        url = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/page.html";
    }
    for (const Reply& reply : c.replies) {
        server.Enqueue(reply);
    }
    slot.Request.TimeOut = c.timeOut;
    Start(url);
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_FALSE(slot.Succeeded);
    EXPECT_FALSE(slot.Rejected);
    const std::string expected = url + ": " + c.reason;
    if (c.reason.back() == '(') {
        EXPECT_EQ(slot.Failure.rfind(expected, 0), 0u) << slot.Failure;
        EXPECT_EQ(slot.Failure.back(), ')') << slot.Failure;
    } else {
        EXPECT_EQ(slot.Failure, expected);
    }
    // Retrying may help with all of these.
    EXPECT_EQ(slot.FailReason, "");
    server.Stop();
}

INSTANTIATE_TEST_SUITE_P(Failures, ReasonTable, ::testing::ValuesIn(ReasonCases()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A page past the limit says so, both as the failure and as the reason
// not to retry.
TEST_F(HttpGetTest, PageOverTheLimitSaysSoOnce) {
    // The 2000-byte page announces its length in its head, and the reason gives that length
    // against the 1000-byte limit.
    server.Enqueue(Reply::Html(std::string(2000, 'x')));
    slot.Request.MaxPageBytes = 1000;
    Start(server.Url("/big.html"));
    ASSERT_TRUE(WaitUntilFinished());
    EXPECT_FALSE(slot.Succeeded);
    EXPECT_EQ(slot.FailReason,
              "the page is longer than the limit of 1000 bytes: it announces 2000 bytes");
    // Unlike the reasons above, this one is also set in FailReason, and Failure is that same text
    // after the URL.
    EXPECT_EQ(slot.Failure, server.Url("/big.html") + ": " + slot.FailReason);
}

}  // namespace
}  // namespace korvel::scanner
