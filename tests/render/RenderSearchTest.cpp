// korvel-cli scan --render against a fixture site of pages that scripts
// build, served from 127.0.0.1, with the real chromium-headless-shell: every
// picture the pages show is listed, and nothing else; without --render the
// result is what reading the pages' text gives. The browser never outlives
// the search, whether it ends, is stopped or korvel-cli is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/render/BrowserProcesses.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Tinyproxy.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pictures that the fixture's pages show once their scripts have run.
const std::set<std::string> kEveryPicture{
    "json-1.jpg",       "json-2.jpg",       "json-2-wide.jpg", "array-1.jpg",  "array-2.jpg",
    "joined-a.jpg",     "joined-b.jpg",     "island-1.jpg",    "island-2.jpg", "inner-1.jpg",
    "inner-2.jpg",      "scroll-0.jpg",     "scroll-1.jpg",    "scroll-2.jpg", "scroll-3.jpg",
    "background-1.jpg", "background-2.jpg", "late.jpg"};

// How long the fixture's /data/slow.json keeps a page's script waiting.
constexpr std::chrono::milliseconds kSlowAnswer{1500};

class RenderSearch : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvel-render-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ + "/tmp");
        mark_ = "KORVEL_RENDER_TEST=" + folder_;
        server_.SetHandler([this](const Request& request) { return Serve(request); });
    }
    void TearDown() override {
        server_.Stop();
        fs::remove_all(folder_);
    }

    // The fixture's files; any picture is a small body; a page of the test's
    // own (Extra) comes first.
    Reply Serve(const Request& request) {
        std::string path = request.target.substr(0, request.target.find('?'));
        {
            std::lock_guard lock(mutex_);
            const auto extra = extra_.find(path);
            if (extra != extra_.end()) {
                return Reply::Html(extra->second);
            }
        }
        if (path == "/data/slow.json") {
            Reply slow = Reply::Http(200, {{"Content-Type", "application/json"}}, "[]");
            slow.delayBefore = kSlowAnswer;
            return slow;
        }
        if (path.rfind("/img/", 0) == 0) {
            return Reply::Http(200, {{"Content-Type", "image/jpeg"}}, std::string(500, 'p'));
        }
        const std::string file = std::string(KORVEL_RENDER_SITE) + path;
        if (path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
            return Reply::Http(404, {{"Content-Type", "text/plain"}}, "missing");
        }
        if (path.ends_with(".json")) {
            return Reply::Http(
                200,
                {{"Content-Type", "application/json"}, {"Set-Cookie", "fromscript=s1; Path=/"}},
                ReadText(file));
        }
        return Reply::Html(ReadText(file));
    }

    void Extra(const std::string& path, const std::string& page) {
        std::lock_guard lock(mutex_);
        extra_[path] = page;
    }

    // korvel-cli scan with the environment that marks its processes.
    ProgramRun Scan(std::vector<std::string> args, std::chrono::seconds limit = 90s,
                    const std::function<void(pid_t)>& meanwhile = nullptr,
                    const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv{"/usr/bin/env", mark_, "TMPDIR=" + folder_ + "/tmp"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.emplace_back(KORVEL_CLI);
        argv.emplace_back("scan");
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, folder_, limit, meanwhile);
    }

    // The file names of the rows that a scan printed (id, URL, size, ...).
    static std::set<std::string> Pictures(const ProgramRun& run) {
        std::set<std::string> names;
        std::istringstream lines(run.out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string id, url;
            if (std::getline(fields, id, '\t') && std::getline(fields, url, '\t') &&
                url.rfind("http://", 0) == 0) {
                names.insert(url.substr(url.rfind('/') + 1));
            }
        }
        return names;
    }

    std::vector<Request> RequestsFor(const std::string& path) const {
        std::vector<Request> found;
        for (const Request& request : server_.Requests()) {
            if (request.target.substr(0, request.target.find('?')) == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    std::chrono::steady_clock::duration SlowPagesSpread(const std::string& pages, int links);

    // The browser's requests carry the fetch metadata that libcurl never sends.
    static bool FromBrowser(const Request& request) { return request.HasHeader("Sec-Fetch-Dest"); }

    std::string folder_;
    std::string mark_;
    ScriptedServer server_;
    std::mutex mutex_;
    std::map<std::string, std::string> extra_;
};

TEST_F(RenderSearch, WithoutRenderingOnlyWhatThePagesTextsHold) {
    const ProgramRun run = Scan({"--type", "jpg", "--depth", "2", server_.Url("/index.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The picture in the page's markup and those in an innerHTML string.
    EXPECT_EQ(Pictures(run), (std::set<std::string>{"inner-1.jpg", "inner-2.jpg", "scroll-0.jpg"}))
        << run.out;
    for (const Request& request : server_.Requests()) {
        EXPECT_FALSE(FromBrowser(request)) << request.raw;
    }
    EXPECT_TRUE(MarkedProcesses(mark_).empty());
}

TEST_F(RenderSearch, RenderedPagesGiveEveryPictureAndNothingElse) {
    const std::string cookies = folder_ + "/cookies.txt";
    const std::string saved = folder_ + "/saved-cookies.txt";
    std::ofstream(cookies) << "127.0.0.1\tFALSE\t/\tFALSE\t0\tgiven\tg1\n";
    const ProgramRun run =
        Scan({"--type", "jpg", "--depth", "2", "--render", "--user-agent", "KorvelRender/1.0",
              "--cookies", cookies, "--save-cookies", saved, server_.Url("/index.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Pictures(run), kEveryPicture) << run.out << run.err;
    EXPECT_EQ(run.err.find("rendering"), std::string::npos) << run.err;

    // The list that a script fetched came through the browser, with the
    // search's agent and cookie; the cookie it set reached the search.
    const std::vector<Request> lists = RequestsFor("/data/list.json");
    ASSERT_FALSE(lists.empty());
    for (const Request& list : lists) {
        EXPECT_TRUE(FromBrowser(list)) << list.raw;
        EXPECT_EQ(list.Header("User-Agent"), "KorvelRender/1.0") << list.raw;
        EXPECT_NE(list.Header("Cookie").find("given=g1"), std::string::npos) << list.raw;
    }
    EXPECT_NE(ReadText(saved).find("\tfromscript\ts1"), std::string::npos) << ReadText(saved);
    // The browser asked the server for no picture and no page: pages come
    // from the scanner's fetch.
    for (const Request& request : server_.Requests()) {
        if (FromBrowser(request)) {
            EXPECT_EQ(request.target.rfind("/data/", 0), 0u) << request.raw;
        }
    }
    EXPECT_TRUE(WaitNoMarkedProcess(mark_, 5s));
    EXPECT_TRUE(fs::is_empty(folder_ + "/tmp")) << "the browser's profile is left";
}

TEST_F(RenderSearch, MissingBrowserIsAUsageErrorNamingThePackage) {
    const ProgramRun run = Scan({"--type", "jpg", "--render", server_.Url("/index.html")}, 30s,
                                nullptr, {"KORVEL_BROWSER=" + folder_ + "/no-such-browser"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("chromium-headless-shell"), std::string::npos) << run.err;
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(RenderSearch, PageThatNeverSettlesGivesWhatItHasWithALine) {
    Extra("/busy.html",
          "<html><body><img src=\"img/busy-0.jpg\"><script>"
          "const tick = () => { const i = new Image(); i.src = 'img/busy-' + 'tick.jpg?' + "
          "Date.now(); setTimeout(tick, 100); }; tick();</script></body></html>");
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run =
        Scan({"--type", "jpg", "--render", "--render-time", "1", server_.Url("/busy.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    const std::set<std::string> pictures = Pictures(run);
    EXPECT_TRUE(pictures.count("busy-0.jpg")) << run.out;
    EXPECT_NE(run.err.find("did not settle within its time of 1 s"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(server_.Url("/busy.html")), std::string::npos) << run.err;
}

// A page that keeps the browser busy until the test has done its part.
constexpr const char* kEndlessPage =
    "<html><body><script>setInterval(() => fetch('/data/list.json'), 200);"
    "setTimeout(() => {}, 100000);</script></body></html>";

TEST_F(RenderSearch, BrowserEndsWhenTheSearchIsStopped) {
    Extra("/endless.html", kEndlessPage);
    pid_t browser = -1;
    const ProgramRun run =
        Scan({"--type", "jpg", "--render", "--render-time", "120", server_.Url("/endless.html")},
             90s, [&](pid_t cli) {
                 browser = WaitMarkedBrowser(mark_, 30s);
                 // Its page is open once it asks the server for something.
                 for (int i = 0; i < 300 && RequestsFor("/data/list.json").empty(); ++i) {
                     std::this_thread::sleep_for(100ms);
                 }
                 ::kill(cli, SIGINT);
             });
    ASSERT_GT(browser, 0) << run.err;
    EXPECT_FALSE(RequestsFor("/data/list.json").empty());
    EXPECT_NE(run.exitCode, -1);
    EXPECT_TRUE(WaitNoMarkedProcess(mark_, 10s)) << MarkedProcesses(mark_).size();
    EXPECT_TRUE(fs::is_empty(folder_ + "/tmp")) << "the browser's profile is left";
}

TEST_F(RenderSearch, BrowserEndsWhenKorvelIsKilled) {
    Extra("/endless.html", kEndlessPage);
    pid_t browser = -1;
    const ProgramRun run =
        Scan({"--type", "jpg", "--render", "--render-time", "120", server_.Url("/endless.html")},
             90s, [&](pid_t cli) {
                 browser = WaitMarkedBrowser(mark_, 30s);
                 for (int i = 0; i < 300 && RequestsFor("/data/list.json").empty(); ++i) {
                     std::this_thread::sleep_for(100ms);
                 }
                 ::kill(cli, SIGKILL);
             });
    ASSERT_GT(browser, 0) << run.err;
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    EXPECT_TRUE(WaitNoMarkedProcess(mark_, 10s)) << MarkedProcesses(mark_).size();
    // A killed program cannot remove the browser's profile; the next
    // rendered search does, and leaves a folder of another name alone.
    ASSERT_FALSE(fs::is_empty(folder_ + "/tmp"));
    fs::create_directories(folder_ + "/tmp/korvel-browser-notes");
    Extra("/plain.html", "<html><body><img src=\"/img/one.jpg\"></body></html>");
    const ProgramRun next = Scan({"--type", "jpg", "--render", server_.Url("/plain.html")});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_ + "/tmp")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"korvel-browser-notes"});
}

TEST_F(RenderSearch, CrashedBrowserStartsAgainOnceThenTheSearchGoesOnWithout) {
    // Three pages that each hold the browser until it is killed.
    Extra("/start.html",
          "<html><body><a href=\"one.html\">1</a><a href=\"two.html\">2</a>"
          "<a href=\"three.html\">3</a></body></html>");
    for (const char* page : {"/one.html", "/two.html", "/three.html"}) {
        Extra(page, std::string("<html><body><img src=\"img") + page + ".jpg\">" + kEndlessPage +
                        "</body></html>");
    }
    std::vector<pid_t> killed;
    const ProgramRun run =
        Scan({"--type", "jpg", "--render", "--render-pages", "1", "--render-time", "60",
              "--concurrency", "1", server_.Url("/start.html")},
             120s, [&](pid_t) {
                 pid_t last = -1;
                 for (int crash = 0; crash < 2; ++crash) {
                     const pid_t browser = WaitMarkedBrowser(mark_, 30s, last);
                     if (browser <= 0) {
                         return;
                     }
                     ::kill(browser, SIGKILL);
                     killed.push_back(browser);
                     last = browser;
                 }
             });
    ASSERT_EQ(killed.size(), 2u) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("the browser crashed; it is started again"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the browser crashed a second time; the search goes on without "
                           "rendering pages"),
              std::string::npos)
        << run.err;
    // Each page is still read, rendered or not.
    EXPECT_EQ(Pictures(run),
              (std::set<std::string>{"one.html.jpg", "two.html.jpg", "three.html.jpg"}))
        << run.out;
    EXPECT_TRUE(WaitNoMarkedProcess(mark_, 10s));
}

// The browser's requests wait for the per-host rate as the search's own do:
// five lists that a script asks for at once reach the server a quarter of a
// second apart under --rate 4.
TEST_F(RenderSearch, BrowserRequestsKeepThePerHostRate) {
    Extra("/many.html",
          "<html><body><script>for (let n = 0; n < 5; ++n) fetch('/data/list.json?n=' + n);"
          "</script></body></html>");
    const ProgramRun run =
        Scan({"--type", "jpg", "--render", "--rate", "4", server_.Url("/many.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (const Request& request : RequestsFor("/data/list.json")) {
        if (FromBrowser(request)) {
            arrivals.push_back(request.arrived);
        }
    }
    ASSERT_EQ(arrivals.size(), 5u);
    std::sort(arrivals.begin(), arrivals.end());
    // A turn every 250 ms; the way from the limiter to the server may shift
    // one arrival a little, never four turns' worth.
    EXPECT_GE(arrivals.back() - arrivals.front(), 4 * 250ms - 100ms);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 150ms) << i;
    }
}

// With --proxy the browser's requests go through it (tinyproxy as the
// peer: it marks what it forwards with a Via header), loopback included.
TEST_F(RenderSearch, BrowserRequestsGoThroughTheProxy) {
    Tinyproxy proxy;
    const ProgramRun run =
        Scan({"--type", "jpg", "--render", "--proxy", "127.0.0.1:" + std::to_string(proxy.Port()),
              server_.Url("/json.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err << proxy.Log();
    EXPECT_EQ(Pictures(run), (std::set<std::string>{"json-1.jpg", "json-2.jpg", "json-2-wide.jpg"}))
        << run.out << run.err;
    const std::vector<Request> lists = RequestsFor("/data/list.json");
    ASSERT_FALSE(lists.empty());
    for (const Request& list : lists) {
        EXPECT_TRUE(FromBrowser(list)) << list.raw;
        EXPECT_NE(list.Header("Via").find("tinyproxy"), std::string::npos) << list.raw;
    }
}

// --render-pages N: N pages are open in the browser at once, and no more.
// Each page's script waits kSlowAnswer for its answer, so answers asked
// within that time of each other were waited for together. The time from
// the first page's question to the last one's, for `links` such pages
// linked from one start page.
std::chrono::steady_clock::duration RenderSearch::SlowPagesSpread(const std::string& pages,
                                                                  int links) {
    std::string start = "<html><body>";
    for (int page = 0; page < links; ++page) {
        const std::string path = "/slow-" + std::to_string(page) + ".html";
        start += "<a href=\"" + path.substr(1) + "\">page</a>";
        Extra(path, "<html><body><script>fetch('/data/slow.json?page=" + path +
                        "');</script></body></html>");
    }
    Extra("/start.html", start + "</body></html>");
    const ProgramRun run =
        Scan({"--type", "jpg", "--render", "--render-pages", pages, server_.Url("/start.html")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::chrono::steady_clock::time_point> asked;
    for (const Request& request : server_.Requests()) {
        if (request.target.rfind("/data/slow.json", 0) == 0 && FromBrowser(request)) {
            asked.push_back(request.arrived);
        }
    }
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(links));
    if (asked.empty()) {
        return {};
    }
    std::sort(asked.begin(), asked.end());
    return asked.back() - asked.front();
}

TEST_F(RenderSearch, RenderPagesAreRenderedThatManyAtOnce) {
    const auto spread = SlowPagesSpread("3", 3);
    EXPECT_LT(spread, kSlowAnswer) << "the three pages were not open together";
}

TEST_F(RenderSearch, OneRenderPageIsRenderedAfterTheOther) {
    const auto spread = SlowPagesSpread("1", 2);
    EXPECT_GE(spread, kSlowAnswer) << "the second page opened before the first had its answer";
}

}  // namespace
}  // namespace korvel::test
