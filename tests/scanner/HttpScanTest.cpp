#include "scanner/HttpScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Dispatcher.h"
#include "scanner/HttpDwnld.h"
#include "scanner/ScanImpl.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::scanner {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::Request;
using test::ScriptedServer;

std::string Joined(const TQuickSortStringList& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        text += (i > 0 ? "," : "") + list.Strings(i);
    }
    return text;
}

Reply SlowPage(const std::string& body, std::chrono::milliseconds delay) {
    Reply reply = Reply::Html(body);
    reply.delayBefore = delay;
    return reply;
}

Reply HeldPage() {
    Reply reply;
    reply.hold = true;
    return reply;
}

// A scanner on this thread's dispatcher whose events are written to one
// list in the order they fire, each with the Sender it came from.
class ScanFixture : public ::testing::Test {
protected:
    ScanFixture() : folder(test::MakeTempDir("korvel-scan")) { Watch(*scan); }

    void Watch(THttpScan& target) {
        target.SetMessageHook([this](const std::string& text) { messages.push_back(text); });
        target.OnUpdatedStats = [this, &target](TObject& sender, int inQueue, int downloading,
                                                int toAnalyze, int done, int retries, int errors) {
            events.push_back("stats " + std::to_string(inQueue) + " " +
                             std::to_string(downloading) + " " + std::to_string(toAnalyze) + " " +
                             std::to_string(done) + " " + std::to_string(retries) + " " +
                             std::to_string(errors) + SenderName(target, sender));
        };
        target.OnWorking = [this, &target](TObject& sender, bool working) {
            std::string line = working ? "working 1" : "working 0";
            if (!working) {
                line += target.Impl().Running ? " running" : " idle";
            }
            events.push_back(line + SenderName(target, sender));
            working_ = working;
        };
        target.OnLog = [this, &target](TObject& sender, const std::string& text) {
            events.push_back("log " + text + SenderName(target, sender));
        };
        target.OnError = [this, &target](TObject& sender, const std::string& url,
                                         std::uint32_t code, const std::string& message) {
            events.push_back("error " + std::to_string(code) + " " + message + " " + url +
                             SenderName(target, sender));
        };
        target.OnPageReceived = [this, &target](TObject& sender, const std::string& host,
                                                const std::string& url, const std::string& head,
                                                const std::string& body) {
            EXPECT_NE(head.find("200"), std::string::npos);
            events.push_back("page " + host + " " + url + " " + body + SenderName(target, sender));
        };
    }

    static std::string SenderName(THttpScan& target, TObject& sender) {
        if (&sender == &target) {
            return " @scan";
        }
        if (&sender == target.Impl().Scheduler.get()) {
            return " @scheduler";
        }
        return " @other";
    }

    // Processes the dispatcher until OnWorking(false) or the limit.
    bool RunToEnd(std::chrono::milliseconds limit = 10s) {
        return dispatcher.RunUntil([this] { return !working_; }, limit);
    }

    platform::Dispatcher dispatcher;
    std::unique_ptr<THttpScan> scan = std::make_unique<THttpScan>(dispatcher);
    std::string folder;
    std::vector<std::string> messages;
    std::vector<std::string> events;
    bool working_ = false;
};

struct PropertyCase {
    std::string name;
    std::function<void(THttpScan&)> write;  // empty: the default after construction
    std::function<std::string(const THttpScan&)> read;
    std::string expected;
};

std::string Both(const std::string& impl, const std::string& scheduler) {
    return impl + " | " + scheduler;
}

TEST(HttpScanPropertiesTest, DefaultsAndWriteRules) {
    const auto& sched = [](const THttpScan& s) -> const THttpDwnld& { return *s.Impl().Scheduler; };
    const std::vector<PropertyCase> cases = {
        {"Agent default",
         {},
         [&](const THttpScan& s) { return Both(s.Agent(), sched(s).Request.Context.agent); },
         Both("Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)",
              "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)")},
        {"Agent", [](THttpScan& s) { s.SetAgent("Bot/1"); },
         [&](const THttpScan& s) { return Both(s.Agent(), sched(s).Request.Context.agent); },
         Both("Bot/1", "Bot/1")},
        {"AllowRedirect default",
         {},
         [](const THttpScan& s) { return std::to_string(s.AllowRedirect()); },
         "1"},
        {"ConcurrentDownloads default",
         {},
         [](const THttpScan& s) { return std::to_string(s.ConcurrentDownloads()); },
         "6"},
        {"ConcurrentDownloads 0 ignored", [](THttpScan& s) { s.SetConcurrentDownloads(0); },
         [](const THttpScan& s) { return std::to_string(s.ConcurrentDownloads()); }, "6"},
        {"ConcurrentDownloads 2", [](THttpScan& s) { s.SetConcurrentDownloads(2); },
         [&](const THttpScan& s) { return std::to_string(sched(s).ConcurrentDownloads); }, "2"},
        {"DepthSearchLevel default",
         {},
         [](const THttpScan& s) { return std::to_string(s.DepthSearchLevel()); },
         "3"},
        {"DepthSearchLevel -1 ignored", [](THttpScan& s) { s.SetDepthSearchLevel(-1); },
         [](const THttpScan& s) { return std::to_string(s.DepthSearchLevel()); }, "3"},
        {"DepthSearchLevel 5", [](THttpScan& s) { s.SetDepthSearchLevel(5); },
         [&](const THttpScan& s) { return std::to_string(sched(s).DepthSearchLevel); }, "5"},
        {"FileOfResults default stays relative",
         {},
         [](const THttpScan& s) { return s.FileOfResults(); },
         "thttpscan_results.txt"},
        {"HttpPort", [](THttpScan& s) { s.SetHttpPort(8080); },
         [](const THttpScan& s) { return std::to_string(s.HttpPort()); }, "8080"},
        {"LeavesFirst", [](THttpScan& s) { s.SetLeavesFirst(true); },
         [&](const THttpScan& s) { return std::to_string(sched(s).LeavesFirst); }, "1"},
        {"LogsEnabled installs the log relay", [](THttpScan& s) { s.SetLogsEnabled(true); },
         [&](const THttpScan& s) {
             return std::to_string(s.LogsEnabled()) + (sched(s).OnLogLine ? " relay" : " none");
         },
         "1 relay"},
        {"LogsEnabled false removes it",
         [](THttpScan& s) {
             s.SetLogsEnabled(true);
             s.SetLogsEnabled(false);
         },
         [&](const THttpScan& s) {
             return std::to_string(s.LogsEnabled()) + (sched(s).OnLogLine ? " relay" : " none");
         },
         "0 none"},
        {"MaxQueueSize 9 ignored", [](THttpScan& s) { s.SetMaxQueueSize(9); },
         [](const THttpScan& s) { return std::to_string(s.MaxQueueSize()); }, "5000"},
        {"MaxQueueSize 10", [](THttpScan& s) { s.SetMaxQueueSize(10); },
         [](const THttpScan& s) { return std::to_string(s.MaxQueueSize()); }, "10"},
        {"Password", [](THttpScan& s) { s.SetPassword("pw"); },
         [&](const THttpScan& s) { return Both(s.Password(), sched(s).Request.Context.password); },
         Both("pw", "pw")},
        {"ProxyAddress", [](THttpScan& s) { s.SetProxyAddress("proxy"); },
         [&](const THttpScan& s) {
             return Both(s.ProxyAddress(), sched(s).Request.Context.proxy.host);
         },
         Both("proxy", "proxy")},
        {"ProxyPassword", [](THttpScan& s) { s.SetProxyPassword("ppw"); },
         [&](const THttpScan& s) {
             return Both(s.ProxyPassword(), sched(s).Request.Context.proxy.password);
         },
         Both("ppw", "ppw")},
        {"ProxyPort", [](THttpScan& s) { s.SetProxyPort(3128); },
         [&](const THttpScan& s) {
             return Both(std::to_string(s.ProxyPort()),
                         std::to_string(sched(s).Request.Context.proxy.port));
         },
         Both("3128", "3128")},
        {"ProxyType default",
         {},
         [&](const THttpScan& s) { return std::to_string(static_cast<int>(s.ProxyType())); },
         "2"},
        {"ProxyType", [](THttpScan& s) { s.SetProxyType(TProxyType::PROXY_USEPROXY); },
         [&](const THttpScan& s) {
             return std::to_string(static_cast<int>(sched(s).Request.Context.proxy.mode));
         },
         "1"},
        {"ProxyUser", [](THttpScan& s) { s.SetProxyUser("pu"); },
         [&](const THttpScan& s) {
             return Both(s.ProxyUser(), sched(s).Request.Context.proxy.user);
         },
         Both("pu", "pu")},
        {"Referer", [](THttpScan& s) { s.SetReferer("http://r/"); },
         [](const THttpScan& s) { return s.Referer(); }, "http://r/"},
        {"Retries 0 ignored", [](THttpScan& s) { s.SetRetries(0); },
         [&](const THttpScan& s) {
             return Both(std::to_string(s.Retries()), std::to_string(sched(s).Retries));
         },
         Both("3", "3")},
        {"Retries 5", [](THttpScan& s) { s.SetRetries(5); },
         [&](const THttpScan& s) {
             return Both(std::to_string(s.Retries()), std::to_string(sched(s).Retries));
         },
         Both("5", "5")},
        {"TimeOut 0 ignored", [](THttpScan& s) { s.SetTimeOut(0); },
         [&](const THttpScan& s) {
             return Both(std::to_string(s.TimeOut()), std::to_string(sched(s).Request.TimeOut));
         },
         Both("300", "300")},
        {"TimeOut 30", [](THttpScan& s) { s.SetTimeOut(30); },
         [&](const THttpScan& s) {
             return Both(std::to_string(s.TimeOut()), std::to_string(sched(s).Request.TimeOut));
         },
         Both("30", "30")},
        {"UserName", [](THttpScan& s) { s.SetUserName("me"); },
         [&](const THttpScan& s) { return Both(s.UserName(), sched(s).Request.Context.userName); },
         Both("me", "me")},
        {"RequestSettings passed whole; a time-out of 0 keeps the previous one",
         [](THttpScan& s) {
             s.SetTimeOut(30);
             TRequestSettings request;
             request.Context.agent = "A";
             request.Context.proxy.mode = platform::ProxyMode::UseProxy;
             request.Context.proxy.password = "ppw";
             request.TimeOut = 0;
             request.Context.caFile = "ca.pem";
             s.SetRequestSettings(request);
         },
         [&](const THttpScan& s) {
             const TRequestSettings& r = sched(s).Request;
             return Both(s.Agent() + " " + s.ProxyPassword() + " " + std::to_string(s.TimeOut()),
                         r.Context.agent + " " + r.Context.proxy.password + " " +
                             std::to_string(r.TimeOut) + " " + r.Context.caFile + " " +
                             (r == s.RequestSettings() ? "same" : "differs"));
         },
         Both("A ppw 30", "A ppw 30 ca.pem same")},
        {"Version is read-only", [](THttpScan& s) { s.SetVersion("v9"); },
         [](const THttpScan& s) { return s.Version(); }, "v4.2 (build 4.2.1)"},
        {"scheduler set up for page crawling",
         {},
         [&](const THttpScan& s) {
             return std::to_string(sched(s).Mode) + " " + (sched(s).OnLogLine ? "log" : "nolog");
         },
         "1 nolog"},
        {"FilterKeywords sorted",
         {},
         [](const THttpScan& s) { return Joined(s.Impl().FilterKeywords); },
         "count,hitbox,referer,stat,track"},
        {"FilterTypes", {}, [](const THttpScan& s) { return Joined(s.Impl().FilterTypes); }, "gif"},
        {"SetLimiterKeywords lower-cases and sorts",
         [](THttpScan& s) { s.SetLimiterKeywords("Zoo\r\n\r\nBAR\n\xC3\x89t\xC3\xA9\nbaz\n"); },
         [](const THttpScan& s) { return Joined(s.Impl().LimiterKeywords); },
         "bar,baz,zoo,\xC3\x89t\xC3\xA9"},
    };
    platform::Dispatcher dispatcher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THttpScan scan(dispatcher);
        if (c.write) {
            c.write(scan);
        }
        EXPECT_EQ(c.read(scan), c.expected);
    }
}

TEST(HttpScanPropertiesTest, FileOfResultsWithoutSeparatorGoesIntoTheDownloadFolder) {
    const std::string cwd = std::filesystem::current_path().string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"results.txt", cwd + "/Download/results.txt"},
        {"", ""},
        {"/tmp/r.txt", "/tmp/r.txt"},
        {"sub/r.txt", "sub/r.txt"},
    };
    platform::Dispatcher dispatcher;
    THttpScan scan(dispatcher);
    for (const auto& [value, expected] : cases) {
        scan.SetFileOfResults(value);
        EXPECT_EQ(scan.FileOfResults(), expected) << value;
    }
}

struct RefusalCase {
    std::string name;
    std::string url;
    std::string resultsFile;  // relative to the test's folder, or empty
    std::string message;      // "<file>" stands for the full results file name
    bool fileLeftOpen;
};

TEST_F(ScanFixture, StartRefusalsShowOneMessageAndStartNothing) {
    const std::vector<RefusalCase> cases = {
        {"empty URL", "", "", "no URL specified", false},
        {"invalid URL", "no scheme here", "", "Invalid Url : no scheme here", false},
        {"invalid URL after the file was made", "no scheme here", "r.txt",
         "Invalid Url : no scheme here", true},
        {"results file cannot be created", "http://127.0.0.1:1/", "missing/r.txt",
         "unable to create file: <file>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scan = std::make_unique<THttpScan>(dispatcher);
        Watch(*scan);
        messages.clear();
        events.clear();
        const std::string file = c.resultsFile.empty() ? "" : folder + "/" + c.resultsFile;
        scan->SetFileOfResults(file);
        EXPECT_FALSE(scan->StartWithUrl(c.url));
        std::string expected = c.message;
        if (const auto at = expected.find("<file>"); at != std::string::npos) {
            expected.replace(at, 6, file);
        }
        EXPECT_EQ(messages, std::vector<std::string>{expected});
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(scan->Impl().Running);
        EXPECT_FALSE(scan->Impl().Scheduler->Active());
        EXPECT_EQ(scan->Impl().VisitedUrls.Count(), 0);
        EXPECT_EQ(scan->Impl().ResultsFileOpen(), c.fileLeftOpen);
    }
}

TEST_F(ScanFixture, RelativeResultsFileNeedsTheDownloadFolder) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    scan->SetFileOfResults("results.txt");
    const bool started = scan->StartWithUrl("http://127.0.0.1:1/");
    std::filesystem::current_path(previous);
    EXPECT_FALSE(started);
    EXPECT_EQ(messages, std::vector<std::string>{"unable to create file: " + folder +
                                                 "/Download/results.txt"});
}

struct SinglePageCase {
    bool logs;
    std::string resultsFile;
};

TEST_F(ScanFixture, SinglePageScanFiresItsEventsInOrder) {
    for (const auto& c : {SinglePageCase{true, "results.txt"}, SinglePageCase{false, ""}}) {
        SCOPED_TRACE(c.logs ? "with logs and a results file" : "without logs or file");
        ScriptedServer server;
        server.Route("/", SlowPage("<html>alone</html>", 200ms));
        const std::string url = server.Url("/");
        scan = std::make_unique<THttpScan>(dispatcher);
        Watch(*scan);
        events.clear();
        scan->SetLogsEnabled(c.logs);
        scan->SetFileOfResults(c.resultsFile.empty() ? "" : folder + "/" + c.resultsFile);

        ASSERT_TRUE(scan->StartWithUrl(url));
        events.push_back("Start returned");
        EXPECT_TRUE(scan->Impl().Running);
        EXPECT_EQ(scan->Impl().ResultsFileOpen(), !c.resultsFile.empty());
        // A second start while running is refused without a message.
        EXPECT_FALSE(scan->StartWithUrl("http://127.0.0.1:1/other"));
        EXPECT_EQ(scan->StartingUrl(), url);
        ASSERT_TRUE(RunToEnd());

        std::vector<std::string> expected = {
            "stats 0 0 0 0 0 0 @scan",
            "working 1 @scheduler",
            "Start returned",
            "log HTML: starting download for " + url + " @scan",
            "stats 0 1 0 0 0 0 @scan",
            "log html head complete (200):" + url + " @scan",
            "log HTML: thread done: " + url + " @scan",
            "stats 0 0 1 0 0 0 @scan",
            "page 127.0.0.1 " + url + " <html>alone</html> @scan",
            "log page received, processing:" + url + " @scan",
            "stats 0 0 0 1 0 0 @scan",
            "working 0 idle @scheduler",
        };
        if (!c.logs) {
            std::erase_if(expected, [](const std::string& e) { return e.rfind("log ", 0) == 0; });
        }
        EXPECT_EQ(events, expected);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(scan->Impl().VisitedUrls.Count(), 0);
        EXPECT_FALSE(scan->Impl().ResultsFileOpen());
        EXPECT_FALSE(scan->Impl().Scheduler->Stopped());
        if (!c.resultsFile.empty()) {
            EXPECT_EQ(test::ReadFile(folder + "/" + c.resultsFile), "");
        }
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(server.Requests()[0].Header("Referer"), url);
        // Idle again: the next scan may start.
        EXPECT_FALSE(scan->Stop());
    }
}

TEST_F(ScanFixture, LogLinesHideThePasswordOfTheUrl) {
    ScriptedServer server([](const Request&) { return Reply::Html("<p>page</p>"); });
    scan->SetFileOfResults("");
    scan->SetLogsEnabled(true);
    const std::string url = "http://me:secret@127.0.0.1:" + std::to_string(server.Port()) + "/";
    ASSERT_TRUE(scan->StartWithUrl(url));
    ASSERT_TRUE(RunToEnd());
    int logLines = 0;
    for (const auto& e : events) {
        if (e.rfind("log ", 0) == 0) {
            ++logLines;
            EXPECT_EQ(e.find("secret"), std::string::npos) << e;
            EXPECT_NE(e.find("me:***@127.0.0.1"), std::string::npos) << e;
        }
    }
    EXPECT_EQ(logLines, 4);
}

TEST_F(ScanFixture, StoppedScanEndsWithoutStartingNewFetches) {
    EXPECT_FALSE(scan->Stop());
    ScriptedServer server([](const Request&) { return HeldPage(); });
    scan->SetConcurrentDownloads(1);
    scan->SetFileOfResults("");
    ASSERT_TRUE(scan->StartWithUrl(server.Url("/")));
    // Pages found meanwhile wait in the queue.
    scan->Impl().Scheduler->Enqueue(server.Url("/a.htm"), server.Url("/"), 2, 0);
    scan->Impl().Scheduler->Enqueue(server.Url("/b.htm"), server.Url("/"), 2, 0);
    ASSERT_TRUE(dispatcher.RunUntil([&] { return server.RequestCount() == 1; }, 5s));

    EXPECT_TRUE(scan->Stop());
    EXPECT_FALSE(scan->Stop());  // already stopping
    EXPECT_FALSE(scan->Start());
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunToEnd());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 3s);

    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(events.back(), "working 0 idle @scheduler");
    for (const auto& e : events) {
        EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
        EXPECT_EQ(e.rfind("page", 0), std::string::npos) << e;
    }
    EXPECT_FALSE(scan->Impl().Scheduler->Stopped());
    EXPECT_EQ(scan->Impl().Scheduler->QueueCount(), 0);
    EXPECT_FALSE(scan->Stop());
}

TEST_F(ScanFixture, FailingStartPageIsReportedAndTheScanEnds) {
    ScriptedServer server([](const Request&) { return Reply::Html("<p>gone</p>", 404); });
    scan->SetFileOfResults("");
    ASSERT_TRUE(scan->StartWithUrl(server.Url("/gone.htm")));
    ASSERT_TRUE(RunToEnd());
    const std::string error = "error 404 ERROR " + server.Url("/gone.htm") + " @scheduler";
    EXPECT_EQ(std::count(events.begin(), events.end(), error), 1);
    EXPECT_EQ(events.back(), "working 0 idle @scheduler");
}

// The loop runs on events: the links of a page start in the pass that
// handled it, and the scan ends on the first quiet pass after its last page
// rather than after ten idle ones.
TEST_F(ScanFixture, ScanStartsLinksAtOnceAndEndsRightAfterItsLastPage) {
    ScriptedServer server;
    server.Route("/", Reply::Html("<a href=\"a.htm\">a</a> <A\nHREF=\"b.htm\">b</A>"));
    server.Route("/a.htm", Reply::Html("<p>a</p>"));
    server.Route("/b.htm", SlowPage("<p>b</p>", 100ms));
    scan->SetFileOfResults("");
    scan->SetLogsEnabled(true);
    const THttpDwnld& scheduler = *scan->Impl().Scheduler;
    long lastPagePass = -1;
    std::vector<std::pair<std::string, long>> passOf;  // event, pass it ran in
    scan->OnPageReceived = [&](TObject&, const std::string&, const std::string& url,
                               const std::string&, const std::string&) {
        lastPagePass = scheduler.PassCount();
        passOf.emplace_back("page " + url, lastPagePass);
    };
    scan->OnLog = [&](TObject&, const std::string& text) {
        if (text.find("starting download for") != std::string::npos) {
            passOf.emplace_back(text, scheduler.PassCount());
        }
    };
    ASSERT_TRUE(scan->StartWithUrl(server.Url("/")));
    ASSERT_TRUE(RunToEnd());

    ASSERT_EQ(server.RequestCount(), 3u);
    const auto passFor = [&](const std::string& event) {
        for (const auto& [text, pass] : passOf) {
            if (text == event) {
                return pass;
            }
        }
        ADD_FAILURE() << "no " << event;
        return -1L;
    };
    const long indexPass = passFor("page " + server.Url("/"));
    EXPECT_EQ(passFor("HTML: starting download for " + server.Url("/a.htm")), indexPass);
    EXPECT_EQ(passFor("HTML: starting download for " + server.Url("/b.htm")), indexPass);
    EXPECT_EQ(lastPagePass, passFor("page " + server.Url("/b.htm")));
    // One pass reports the last page's counters, the next finds it quiet.
    EXPECT_LE(scheduler.PassCount() - lastPagePass, 2);
}

// The exception reaches the scan thread, which ends; the scan ends with it.
TEST_F(ScanFixture, HandlerThatThrowsEndsTheScanCleanly) {
    ScriptedServer server([](const Request&) { return Reply::Html("<p>page</p>"); });
    scan->SetFileOfResults(folder + "/thrown.txt");
    scan->OnPageReceived = [](TObject&, const std::string&, const std::string&, const std::string&,
                              const std::string&) { throw std::runtime_error("handler failed"); };
    ASSERT_TRUE(scan->StartWithUrl(server.Url("/")));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(events.back(), "working 0 idle @scheduler");
    EXPECT_FALSE(scan->Impl().ResultsFileOpen());
    EXPECT_EQ(scan->Impl().VisitedUrls.Count(), 0);
    // The next scan starts from a clean scheduler.
    scan->OnPageReceived = nullptr;
    events.clear();
    ASSERT_TRUE(scan->StartWithUrl(server.Url("/again.htm")));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(std::count(events.begin(), events.end(), "stats 0 0 0 1 0 0 @scan"), 1);
    EXPECT_EQ(server.RequestCount(), 2u);
}

struct ResultsFailureCase {
    std::string name;
    std::size_t lineLength;
};

// /dev/full accepts the open and fails every write that reaches it.
TEST_F(ScanFixture, ResultsFileFailureIsShownOnceAndTheScanGoesOn) {
    for (const auto& c : {ResultsFailureCase{"write fails at once", 10000},
                          ResultsFailureCase{"buffered lines fail at the close", 10}}) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([](const Request&) { return Reply::Html("<p>page</p>"); });
        scan = std::make_unique<THttpScan>(dispatcher);
        Watch(*scan);
        messages.clear();
        events.clear();
        scan->SetFileOfResults("/dev/full");
        scan->OnPageReceived = [&](TObject&, const std::string&, const std::string&,
                                   const std::string&, const std::string&) {
            for (int i = 0; i < 3; ++i) {
                scan->Impl().WriteLinkResult("jpg", std::string(c.lineLength, 'u'), "x");
            }
            events.push_back("page");
        };
        ASSERT_TRUE(scan->StartWithUrl(server.Url("/")));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(messages, std::vector<std::string>{"unable to write file: /dev/full"});
        EXPECT_FALSE(scan->Impl().ResultsFileOpen());
        EXPECT_EQ(std::count(events.begin(), events.end(), "page"), 1);
        EXPECT_EQ(events.back(), "working 0 idle @scheduler");
    }
}

TEST_F(ScanFixture, LinkResultLineFollowsWriteToFile) {
    struct Case {
        std::string writeToFile;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"x", "\"jpg\";\"http://h/a.jpg\"\r\n"},
        {"X", "X\r\n"},
        {"", ""},
        {"my own line", "my own line\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("WriteToFile=" + c.writeToFile);
        const std::string file = folder + "/lines.txt";
        ASSERT_TRUE(scan->Impl().ResultsFile.Create(file));
        scan->Impl().WriteLinkResult("jpg", "http://h/a.jpg", c.writeToFile);
        scan->Impl().CloseResultsFile();
        EXPECT_EQ(test::ReadFile(file), c.line);
        // Closed: nothing is written and nothing fails.
        scan->Impl().WriteLinkResult("jpg", "http://h/b.jpg", "x");
        EXPECT_EQ(test::ReadFile(file), c.line);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScanFixture, DestroyingARunningScannerStopsAndWaitsForTheEnd) {
    ScriptedServer server([](const Request&) { return HeldPage(); });
    scan->SetFileOfResults(folder + "/destroyed.txt");
    scan->SetLogsEnabled(true);
    ASSERT_TRUE(scan->StartWithUrl(server.Url("/")));
    ASSERT_TRUE(dispatcher.RunUntil([&] { return server.RequestCount() == 1; }, 5s));
    const auto started = std::chrono::steady_clock::now();
    scan.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(events.back(), "working 0 idle @scheduler");
    EXPECT_EQ(test::ReadFile(folder + "/destroyed.txt"), "");
    // Nothing is left behind that could still run.
    dispatcher.WaitAndProcess(100ms);
    EXPECT_EQ(dispatcher.ProcessPending(), 0u);
}

}  // namespace
}  // namespace korvel::scanner
