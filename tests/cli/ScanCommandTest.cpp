#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Nginx.h"
#include "tests/support/PictureSites.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs korvel-cli with `args`, its output caught in a temporary folder.
ProgramRun RunCli(const std::vector<std::string>& args) {
    const std::string folder = MakeTempDir("korvel-cli-scan");
    const ProgramRun run = korvel::test::RunCli(args, folder, 30s);
    RemoveTree(folder);
    return run;
}

// Every line of `out` as JSON; a line that does not parse fails the test.
std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        try {
            events.push_back(json::parse(line));
        } catch (const json::exception& error) {
            ADD_FAILURE() << "not JSON: " << line << " (" << error.what() << ")";
        }
    }
    return events;
}

class ScanCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Route("/index.html",
                     Reply::Html("<html><head><title>Fixture</title>"
                                 "<meta http-equiv=\"refresh\" content=\"0; URL=next.html\">"
                                 "</head><body><a href=a.html>a</a><img src=pics/p.gif>"
                                 "<a href=missing.html>gone</a>"
                                 "<a href=stats/s.html>s</a></body></html>"));
        server.Route("/next.html", Reply::Html("<img src=pics/n.gif>"));
        server.Route("/a.html", Reply::Html("<img src=pics/q.gif>"));
    }
    std::string Url(const std::string& path) const { return server.Url(path); }

    ScriptedServer server;
};

TEST_F(ScanCommandTest, EventsComeAsJsonLinesInOrder) {
    const ProgramRun run = RunCli({"scan", "--events", Url("/index.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> events = JsonLines(run.out);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], json::parse(R"({"event":"OnUpdatedStats","InQueue":0,"Downloading":0,
        "ToAnalyze":0,"Done":0,"Retries":0,"Errors":0})"));
    EXPECT_EQ(events[1], json::parse(R"({"event":"OnWorking","Working":true})"));
    // The scan's end, then its summary last.
    EXPECT_EQ(events[events.size() - 2], json::parse(R"({"event":"OnWorking","Working":false})"));
    EXPECT_EQ(events.back()["event"], "Summary");

    // The start page: received, its head, then its links in page order.
    std::vector<std::string> indexEvents;
    std::set<std::string> found;
    std::set<std::string> notFound;
    for (const json& event : events) {
        const std::string name = event.at("event");
        if (name == "OnPageReceived" && event.at("Url") == Url("/index.html")) {
            indexEvents.push_back(name);
            EXPECT_EQ(event.at("HostName"), "127.0.0.1");
            EXPECT_GT(event.at("BodyLength").get<int>(), 100);
            EXPECT_NE(event.at("Head").get<std::string>().find("200"), std::string::npos);
        } else if (name == "OnMetaTag") {
            indexEvents.push_back(name + ":" + event.at("TagType").get<std::string>());
        } else if (name == "OnLinkFound") {
            found.insert(event.at("UrlFound").get<std::string>());
            if (event.at("FromUrl") == Url("/index.html")) {
                indexEvents.push_back(name + ":" + event.at("UrlFound").get<std::string>());
            }
            EXPECT_EQ(event.at("CountArea"), 0);
        } else if (name == "OnError") {
            EXPECT_EQ(event.at("ErrorCode"), 404);
            EXPECT_EQ(event.at("ErrorMsg"), "ERROR");
            notFound.insert(event.at("Url").get<std::string>());
        }
    }
    EXPECT_EQ(indexEvents,
              (std::vector<std::string>{
                  "OnPageReceived", "OnMetaTag:TITLE", "OnMetaTag:META",
                  "OnLinkFound:" + Url("/a.html"), "OnLinkFound:" + Url("/pics/p.gif"),
                  "OnLinkFound:" + Url("/missing.html"), "OnLinkFound:" + Url("/stats/s.html")}));
    // The refresh target is fetched and its link reported.
    EXPECT_TRUE(found.count(Url("/pics/n.gif")));
    EXPECT_TRUE(found.count(Url("/pics/q.gif")));
    EXPECT_EQ(notFound, (std::set<std::string>{Url("/missing.html"), Url("/stats/s.html")}));
}

TEST_F(ScanCommandTest, BytesThatAreNotUtf8StillGiveValidJson) {
    server.Route(
        "/index.html",
        Reply::Http(200, {{"Content-Type", "text/html"}, {"X-Name", "caf\xe9"}},
                    "<a href=\"" + Url("/\xff\xfe.jpg") + "\">x</a><img src='\xe5\x9b\xbe.gif'>"));
    // The picture is there, however its bytes are written in the request:
    // a missing one would fail the listing.
    for (const char* path : {"/%FF%FE.jpg", "/%ff%fe.jpg", "/\xff\xfe.jpg"}) {
        server.Route(path, Reply::Http(200, {{"Content-Length", "3"}}, "", false));
    }
    const ProgramRun run = RunCli({"scan", "--events", Url("/index.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> found;
    std::string head;
    for (const json& event : JsonLines(run.out)) {
        if (event.at("event") == "OnLinkFound") {
            found.insert(event.at("UrlFound").get<std::string>());
        } else if (event.at("event") == "OnPageReceived") {
            head = event.at("Head");
        }
    }
    // Invalid bytes of a URL are %-escaped; valid UTF-8 passes as it is.
    EXPECT_TRUE(found.count(Url("/%FF%FE.jpg"))) << run.out;
    EXPECT_EQ(found.size(), 2u) << run.out;
    EXPECT_NE(head.find("caf\xef\xbf\xbd"), std::string::npos) << head;  // U+FFFD
}

TEST_F(ScanCommandTest, ResultsFileGetsTheLines) {
    const std::string folder = MakeTempDir("korvel-cli-results");
    const ProgramRun run = RunCli({"scan", "--depth", "1", "--no-redirect", "--results",
                                   folder + "/results.txt", Url("/index.html")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(folder + "/results.txt"),
              "\"htm\";\"" + Url("/a.html") + "\"\r\n\"gif\";\"" + Url("/pics/p.gif") +
                  "\"\r\n\"htm\";\"" + Url("/missing.html") + "\"\r\n\"htm\";\"" +
                  Url("/stats/s.html") + "\"\r\n");
    RemoveTree(folder);
}

TEST_F(ScanCommandTest, OptionsReachTheScanner) {
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> fetched;
    };
    const Case cases[] = {
        {{"--depth", "1"}, {"/index.html", "/next.html"}},
        {{"--depth", "1", "--no-redirect"}, {"/index.html"}},
        {{"--filter-keywords", "--no-redirect"}, {"/index.html", "/a.html", "/missing.html"}},
        {{"--limit-keywords", "A.HTML,next", "--retries", "1"},
         {"/index.html", "/a.html", "/next.html"}},
    };
    for (const Case& c : cases) {
        ScriptedServer site;
        for (const char* path : {"/index.html", "/next.html", "/a.html"}) {
            site.Route(path, Reply::Html("<a href=/index.html>x</a>"));
        }
        site.Route("/index.html",
                   Reply::Html("<head><meta http-equiv=refresh content=\"0; URL=next.html\"></head>"
                               "<a href=a.html>a</a><a href=missing.html>m</a>"
                               "<a href=stats/s.html>s</a>"));
        std::vector<std::string> args{"scan", "--events"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(site.Url("/index.html"));
        const ProgramRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::set<std::string> fetched;
        for (const Request& request : site.Requests()) {
            fetched.insert(request.target);
        }
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += arg + " ";
        }
        EXPECT_EQ(fetched, c.fetched) << shown;
    }
}

TEST_F(ScanCommandTest, VerboseLogsWithoutPasswords) {
    const std::string base = "http://user:s3cret@127.0.0.1:" + std::to_string(server.Port());
    const ProgramRun run =
        RunCli({"scan", "--verbose", "--events", "--depth", "1", base + "/index.html"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("HTML: starting download for http://user:***@127.0.0.1"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("page received, processing:http://user:***@127.0.0.1"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("s3cret"), std::string::npos) << run.out;
}

TEST(ScanCommandTlsTest, CaFileDecidesWhichServersAreTrusted) {
    if (FindProgram("nginx").empty()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    const std::string root = MakeTempDir("korvel-cli-tls");
    WriteFile(root + "/index.html", "<a href=a.html>a</a>");
    WriteFile(root + "/a.html", "<p>end</p>");
    Nginx nginx(root, true);
    for (const bool trusted : {true, false}) {
        std::vector<std::string> args{"scan", "--events", "--retries", "1"};
        if (trusted) {
            args.insert(args.end(), {"--cacert", nginx.CertificateFile()});
        }
        args.push_back(nginx.Url("/index.html"));
        const ProgramRun run = RunCli(args);
        // An untrusted start page is a scan without its start page.
        EXPECT_EQ(run.exitCode, trusted ? 0 : 1) << run.err;
        std::set<std::string> names;
        for (const json& event : JsonLines(run.out)) {
            names.insert(event.at("event").get<std::string>());
        }
        // An untrusted peer is never read: its page fails instead.
        EXPECT_EQ(names.count("OnPageReceived"), trusted ? 1u : 0u) << run.out;
        EXPECT_EQ(names.count("OnLinkFound"), trusted ? 1u : 0u) << run.out;
        EXPECT_EQ(names.count("OnError"), trusted ? 0u : 1u) << run.out;
    }
    RemoveTree(root);
}

// The modern site lists every picture a browser loads from its pages
// within the depth, with its size (none is a 404), and nothing else; the
// classic search lists what the classic markup names.
TEST(ScanPictureSiteTest, ListsEveryPictureABrowserLoadsAndNothingElse) {
    ScriptedServer server;
    const PictureSite site = AddModernSite(server);
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "modern");
        std::vector<std::string> args = {"scan", "--type", "all pictures", "--depth", "3"};
        if (classic) {
            args.push_back("--classic");
        }
        args.push_back(server.Url(site.start));
        const ProgramRun run = RunCli(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::set<std::string> listed;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) {
                fields.push_back(field);
            }
            ASSERT_EQ(fields.size(), 5u) << line;
            const std::string path = fields[1].substr(server.BaseUrl().size());
            listed.insert(path);
            EXPECT_NE(fields[2], "0") << line;  // served: its size is known
            if (const auto unnamed = site.unnamed.find(path); unnamed != site.unnamed.end()) {
                EXPECT_EQ(fields[3].substr(fields[3].size() - unnamed->second.size() - 1),
                          "." + unnamed->second)
                    << line;
            }
        }
        std::set<std::string> expected = classic ? site.classic : site.pictures;
        for (const auto& [path, extension] : site.unnamed) {
            if (!classic) {
                expected.insert(path);
            }
        }
        EXPECT_EQ(listed, expected) << run.err;
    }
}

TEST_F(ScanCommandTest, UsageErrorsAndRefusedStartsExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"scan"}, "URL is required"},
        {{"scan", "--depth", "0", "http://127.0.0.1/"}, "--depth"},
        {{"scan", "--link-scan", "everything", "http://127.0.0.1/"}, "--link-scan"},
        {{"scan", "--proxy", "nohost", "http://127.0.0.1/"}, "HOST:PORT"},
        {{"scan", "--proxy", "h:99999", "http://127.0.0.1/"}, "1 to 65535"},
        {{"scan", "--direct", "--proxy", "h:3128", "http://127.0.0.1/"}, "excludes"},
        {{"scan", "--proxy-user", "u", "http://127.0.0.1/"}, "requires"},
        {{"scan", "--results", "/nonexistent-korvel/r.txt", "http://127.0.0.1/"},
         "korvel-cli scan: unable to create file: /nonexistent-korvel/r.txt"},
        {{"scan", "http://[bad/"}, "korvel-cli scan: Invalid Url : http://[bad/"},
        {{"scan", "--type", "jpg,pgn", "http://127.0.0.1/"},
         "korvel-cli scan: --type: unknown file type \"pgn\""},
        {{"scan", "--type", " ", "http://127.0.0.1/"}, "--type: no file type given"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunCli(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
    }
}

}  // namespace
}  // namespace korvel::test
