#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "scanner/ScanImpl.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PictureSites.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::scanner {
namespace {

using Strings = std::set<std::string>;

struct FoundLink {
    std::string url, type, from;
    char hrefOrSrc;
};

// A small site on a scripted server at 127.0.0.1, crawled by a real scanner.
// "localhost" names the same server as a second site. URLs are shown short:
// "/a.html" on 127.0.0.1, "L:/a.html" on localhost.
class Site {
public:
    // The classic rules by default: these fixtures hold today's rows.
    explicit Site(bool classic = true) {
        scan.SetClassic(classic);
        scan.SetFileOfResults("");
        scan.OnLinkFound = [this](TObject&, const std::string& url, const std::string& type,
                                  const std::string& from, const std::string&, const std::string&,
                                  const std::string&, const std::string&, std::string& writeToFile,
                                  char hrefOrSrc, int, bool& follow) {
            links.push_back({Short(url), type, Short(from), hrefOrSrc});
            if (onLink) {
                onLink(Short(url), writeToFile, follow);
            }
        };
        scan.OnWorking = [this](TObject&, bool working) { ended = !working; };
    }

    void Page(const std::string& path, const std::string& body) {
        server.Route(path, test::Reply::Html(body));
    }
    std::string Base() const { return server.BaseUrl(); }
    std::string Local() const { return "http://localhost:" + std::to_string(server.Port()); }

    // Runs a scan from path to its end; false when it did not start or end.
    bool Crawl(const std::string& path) {
        ended = false;
        return scan.StartWithUrl(Base() + path) &&
               dispatcher.RunUntil([this] { return ended; }, std::chrono::seconds(20));
    }

    Strings Fetched() const {
        Strings fetched;
        for (const test::Request& request : server.Requests()) {
            const bool local = request.Header("Host").rfind("localhost", 0) == 0;
            fetched.insert((local ? "L:" : "") + request.target);
        }
        return fetched;
    }
    Strings Reported() const {
        Strings reported;
        for (const FoundLink& link : links) {
            reported.insert(link.url);
        }
        return reported;
    }
    // The reported links of a type other than "htm", or of that type.
    Strings ReportedFiles(bool pages = false) const {
        Strings reported;
        for (const FoundLink& link : links) {
            if ((link.type == "htm") == pages) {
                reported.insert(link.url);
            }
        }
        return reported;
    }
    std::string Short(std::string url) const {
        if (url.rfind(Base(), 0) == 0) {
            return url.substr(Base().size());
        }
        if (url.rfind(Local(), 0) == 0) {
            return "L:" + url.substr(Local().size());
        }
        return url;
    }

    platform::Dispatcher dispatcher;
    test::ScriptedServer server;
    THttpScan scan{dispatcher};
    std::vector<FoundLink> links;
    std::function<void(const std::string& url, std::string& writeToFile, bool& follow)> onLink;
    bool ended = false;
};

// Lines of a results file, without their CR LF ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

TEST(CrawlTest, FollowsToTheDepthLimitAndReportsEachUrlOnce) {
    Site site;
    site.Page("/index.html",
              "<a href=\"a.html\">A</a> <a href='A.HTML'>again</a> <img src=pics/p1.jpg>"
              "<a href=\"b.php?x=1\">b</a>");
    site.Page("/a.html", "<a href=c.html>c</a><img src='PICS/P1.JPG'><a href=index.html>home</a>");
    site.Page("/b.php", "<a href=a.html>a</a>");
    site.Page("/c.html", "<a href=d.html>d</a><img src=\"pics/p3.gif\">");
    site.Page("/d.html", "<a href=e.html>e</a>");
    ASSERT_TRUE(site.Crawl("/index.html"));

    // Paths differing in letter case are different files on the server.
    EXPECT_EQ(site.Reported(), (Strings{"/a.html", "/A.HTML", "/pics/p1.jpg", "/PICS/P1.JPG",
                                        "/b.php?x=1", "/c.html", "/d.html", "/pics/p3.gif"}));
    EXPECT_EQ(site.links.size(), 8u) << "a URL was reported twice";
    // c.html is at depth 3: its links are reported, not fetched.
    EXPECT_EQ(site.Fetched(),
              (Strings{"/index.html", "/a.html", "/A.HTML", "/b.php?x=1", "/c.html"}));
    for (const FoundLink& link : site.links) {
        if (link.url == "/d.html") {
            EXPECT_EQ(link.from, "/c.html");
            EXPECT_EQ(link.type, "htm");
            EXPECT_EQ(link.hrefOrSrc, 'H');
        } else if (link.url == "/pics/p1.jpg") {
            EXPECT_EQ(link.from, "/index.html");
            EXPECT_EQ(link.type, "jpg");
            EXPECT_EQ(link.hrefOrSrc, 'S');
        }
    }
}

TEST(CrawlTest, ScanAndReportScopes) {
    struct Scope {
        TLinkScan scanScope;
        TLinkReport reportScope;
        Strings fetched, reported;
    };
    const Strings all = {"/dir/index.html", "/dir/x.html", "/other/y.html", "L:/dir/z.html"};
    const Scope cases[] = {
        {TLinkScan::scanAllLinks,
         TLinkReport::reportAllLinks,
         all,
         {"/dir/x.html", "/other/y.html", "L:/dir/z.html", "/dir/x.gif", "/other/y.gif",
          "L:/dir/z.gif", "/dir/w.gif"}},
        {TLinkScan::scanInitialSite,
         TLinkReport::reportAllLinks,
         {"/dir/index.html", "/dir/x.html", "/other/y.html"},
         {"/dir/x.html", "/other/y.html", "L:/dir/z.html", "/dir/x.gif", "/other/y.gif"}},
        {TLinkScan::scanInitialPath,
         TLinkReport::reportAllLinks,
         {"/dir/index.html", "/dir/x.html"},
         {"/dir/x.html", "/other/y.html", "L:/dir/z.html", "/dir/x.gif"}},
        // z.html is still followed; on its page only its own site's link counts.
        {TLinkScan::scanAllLinks,
         TLinkReport::reportCurrentSiteLinks,
         all,
         {"/dir/x.html", "/other/y.html", "/dir/x.gif", "/other/y.gif", "L:/dir/z.gif"}},
        {TLinkScan::scanAllLinks,
         TLinkReport::reportCurrentPathLinks,
         all,
         {"/dir/x.html", "/dir/x.gif", "/other/y.gif", "L:/dir/z.gif"}},
    };
    for (const Scope& c : cases) {
        SCOPED_TRACE("scan scope " + std::to_string(static_cast<int>(c.scanScope)) +
                     ", report scope " + std::to_string(static_cast<int>(c.reportScope)));
        Site site;
        site.Page("/dir/index.html", "<a href=x.html>x</a> <a href=/other/y.html>y</a> <a href=" +
                                         site.Local() + "/dir/z.html>z</a>");
        site.Page("/dir/x.html", "<img src=x.gif>");
        site.Page("/other/y.html", "<img src=y.gif>");
        site.Page("/dir/z.html", "<img src=z.gif><img src=" + site.Base() + "/dir/w.gif>");
        site.scan.SetLinkScan(c.scanScope);
        site.scan.SetLinkReport(c.reportScope);
        ASSERT_TRUE(site.Crawl("/dir/index.html"));
        EXPECT_EQ(site.Fetched(), c.fetched);
        EXPECT_EQ(site.Reported(), c.reported);
    }
}

TEST(CrawlTest, KeywordFilterAndLimiter) {
    struct Keywords {
        bool filter;
        std::string limiter;  // empty: limiter off
        Strings reported;
    };
    const Keywords cases[] = {
        {false, "", {"/stats/a.gif", "/pics/b.gif", "/track.html", "/pics/c.html"}},
        {true, "", {"/pics/b.gif", "/pics/c.html"}},
        {false, "STATS\r\nc.html", {"/stats/a.gif", "/pics/c.html"}},
        {true, "STATS\r\nc.html", {"/pics/c.html"}},
    };
    for (const Keywords& c : cases) {
        SCOPED_TRACE("filter " + std::to_string(c.filter) + ", limiter " + c.limiter);
        Site site;
        site.Page("/index.html",
                  "<img src=stats/a.gif><img src=pics/b.gif><a href=track.html>t</a>"
                  "<a href=pics/c.html>c</a>");
        site.Page("/track.html", "<p>tracked</p>");
        site.scan.SetKeywordsFilterEnabled(c.filter);
        site.scan.SetKeywordsLimiterEnabled(!c.limiter.empty());
        site.scan.SetLimiterKeywords(c.limiter);
        ASSERT_TRUE(site.Crawl("/index.html"));
        EXPECT_EQ(site.Reported(), c.reported);
        // A dropped page is not followed either.
        EXPECT_EQ(site.Fetched().count("/track.html"), c.reported.count("/track.html"));
    }
}

TEST(CrawlTest, TypeFilterLimitsEventsButNotFollowingOrTheResultsFile) {
    const std::string folder = test::MakeTempDir("korvel-crawl");
    Site site;
    site.Page("/index.html", "<a href=a.html>a</a><img src=p.gif><img src=q.jpg>");
    site.Page("/a.html", "<img src=r.gif>");
    site.scan.SetTypeFilterEnabled(true);  // the type list holds "gif"
    site.scan.SetFileOfResults(folder + "/results.txt");
    ASSERT_TRUE(site.Crawl("/index.html"));
    EXPECT_EQ(site.Reported(), (Strings{"/p.gif", "/r.gif"}));
    EXPECT_EQ(site.Fetched(), (Strings{"/index.html", "/a.html"}));
    const std::string base = site.Base();
    EXPECT_EQ(Lines(test::ReadFile(folder + "/results.txt")),
              (std::vector<std::string>{
                  "\"htm\";\"" + base + "/a.html\"", "\"gif\";\"" + base + "/p.gif\"",
                  "\"jpg\";\"" + base + "/q.jpg\"", "\"gif\";\"" + base + "/r.gif\""}));
    test::RemoveTree(folder);
}

TEST(CrawlTest, HandlerVetoesFollowingAndChoosesResultsLines) {
    const std::string folder = test::MakeTempDir("korvel-crawl");
    Site site;
    site.Page("/index.html",
              "<a href=a.html>a</a><a href=b.html>b</a><img src=p.jpg><img src=q.jpg>");
    site.Page("/a.html", "<img src=from-a.jpg>");
    site.Page("/b.html", "<img src=from-b.jpg>");
    site.onLink = [](const std::string& url, std::string& writeToFile, bool& follow) {
        if (url == "/a.html") {
            follow = false;
        } else if (url == "/p.jpg") {
            writeToFile.clear();
        } else if (url == "/q.jpg") {
            writeToFile = "X";
        }
    };
    site.scan.SetFileOfResults(folder + "/results.txt");
    ASSERT_TRUE(site.Crawl("/index.html"));
    EXPECT_EQ(site.Fetched(), (Strings{"/index.html", "/b.html"}));
    const std::string base = site.Base();
    EXPECT_EQ(Lines(test::ReadFile(folder + "/results.txt")),
              (std::vector<std::string>{"\"htm\";\"" + base + "/a.html\"",
                                        "\"htm\";\"" + base + "/b.html\"", "X",
                                        "\"jpg\";\"" + base + "/from-b.jpg\""}));
    test::RemoveTree(folder);
}

TEST(CrawlTest, QueueLimitLeavesLaterPagesUnfetchedForTheWholeScan) {
    Site site;
    std::string index;
    for (int i = 0; i < 15; ++i) {
        const std::string page = "/p" + std::to_string(i) + ".html";
        index += "<a href=" + page + ">" + page + "</a>";
        site.Page(page, "<a href=/p14.html>last</a>");
    }
    site.Page("/index.html", index);
    site.scan.SetMaxQueueSize(10);
    ASSERT_TRUE(site.Crawl("/index.html"));
    EXPECT_EQ(site.links.size(), 15u);
    Strings expected = {"/index.html"};
    for (int i = 0; i < 10; ++i) {
        expected.insert("/p" + std::to_string(i) + ".html");
    }
    EXPECT_EQ(site.Fetched(), expected);
}

TEST(CrawlTest, RobotsTxtOncePerNewHostWhoseFirstLinkIsAPage) {
    Site site;
    const std::string local = site.Local();
    site.Page("/index.html", "<img src=" + local + "/first.jpg><a href=" + local +
                                 "/l.html>l</a><a href=a.html>a</a><a href=b.html>b</a>");
    site.Page("/a.html", "<a href=c.html>c</a>");
    site.Page("/robots.txt", "<html>no rules here</html>");
    site.scan.SetSeekRobotsTxt(true);
    ASSERT_TRUE(site.Crawl("/index.html"));
    int robots = 0;
    for (const test::Request& request : site.server.Requests()) {
        if (request.target == "/robots.txt") {
            ++robots;
            EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(site.server.Port()));
        }
    }
    EXPECT_EQ(robots, 1);
    // A robots.txt served as HTML reports itself.
    bool reported = false;
    for (const FoundLink& link : site.links) {
        if (link.url == "/robots.txt") {
            reported = true;
            EXPECT_EQ(link.type, "txt");
            EXPECT_EQ(link.from, "/robots.txt");
            EXPECT_EQ(link.hrefOrSrc, ' ');
        }
    }
    EXPECT_TRUE(reported);
}

TEST(CrawlTest, MetaRefreshIsFollowedAtTheSameDepthWhenHeadsAreRead) {
    for (const bool readHeads : {true, false}) {
        SCOPED_TRACE(readHeads ? "OnMetaTag assigned" : "OnMetaTag not assigned");
        Site site;
        site.Page("/index.html",
                  "<html><head><title>Start</title>"
                  "<meta http-equiv=\"refresh\" content=\"0; URL=next.html\"></head></html>");
        site.Page("/next.html", "<a href=deep.html>deep</a>");
        site.Page("/deep.html", "<a href=deeper.html>deeper</a>");
        std::vector<std::vector<std::string>> tags;
        if (readHeads) {
            site.scan.OnMetaTag = [&](TObject&, const std::string& url, const std::string& referrer,
                                      const std::string& type, const std::string& a1,
                                      const std::string& v1, const std::string& a2,
                                      const std::string& v2, const std::string& a3,
                                      const std::string& v3) {
                tags.push_back(
                    {site.Short(url), site.Short(referrer), type, a1, v1, a2, v2, a3, v3});
            };
        }
        site.scan.SetDepthSearchLevel(2);
        ASSERT_TRUE(site.Crawl("/index.html"));
        if (readHeads) {
            // next.html keeps depth 1, so deep.html (depth 2) is fetched.
            EXPECT_EQ(site.Fetched(), (Strings{"/index.html", "/next.html", "/deep.html"}));
            EXPECT_EQ(site.Reported(), (Strings{"/deep.html", "/deeper.html"}));
            EXPECT_EQ(tags,
                      (std::vector<std::vector<std::string>>{
                          {"/index.html", "/index.html", "TITLE", "TITLE", "Start", "", "", "", ""},
                          {"/index.html", "/index.html", "META", "HTTP-EQUIV", "refresh", "CONTENT",
                           "0; URLnext.html", "", ""}}));
        } else {
            EXPECT_EQ(site.Fetched(), (Strings{"/index.html"}));
        }
    }
}

TEST(CrawlTest, BaseHrefRebasesTheRestOfThePage) {
    struct Base {
        std::string href;   // "{local}" stands for the localhost address
        std::string shown;  // the base as reported
    };
    // A relative base is taken against the page. A dotless host needs a dot
    // in the path to be typed at all.
    const Base cases[] = {{"{local}/s.1/", "L:/s.1/"}, {"/s.2/", "/s.2/"}};
    for (const Base& c : cases) {
        SCOPED_TRACE(c.href);
        Site site;
        std::string href = c.href;
        if (href.rfind("{local}", 0) == 0) {
            href = site.Local() + href.substr(7);
        }
        site.Page("/index.html",
                  "<a href=before.html>b</a><base href=\"" + href + "\"><img src=pic.gif>");
        ASSERT_TRUE(site.Crawl("/index.html"));
        ASSERT_EQ(site.links.size(), 3u);
        EXPECT_EQ(site.links[0].url, "/before.html");
        EXPECT_EQ(site.links[0].from, "/index.html");
        EXPECT_EQ(site.links[1].url, c.shown);
        EXPECT_EQ(site.links[1].hrefOrSrc, ' ');
        EXPECT_EQ(site.links[2].url, c.shown + "pic.gif");
        EXPECT_EQ(site.links[2].from, c.shown);
    }
}

TEST(CrawlTest, PictureSitesListEveryPictureABrowserLoads) {
    using Fixture = test::PictureSite (*)(test::ScriptedServer&);
    for (const Fixture add : {Fixture{test::AddModernSite}, Fixture{test::AddOldSite}}) {
        for (const bool classic : {false, true}) {
            Site site(classic);
            const test::PictureSite fixture = add(site.server);
            SCOPED_TRACE(fixture.start + (classic ? ", classic" : ", modern"));
            site.scan.SetDepthSearchLevel(3);
            ASSERT_TRUE(site.Crawl(fixture.start));
            EXPECT_EQ(site.ReportedFiles(), classic ? fixture.classic : fixture.pictures);
            const Strings pages = site.ReportedFiles(true);
            for (const std::string& page : fixture.pages) {
                if (!classic || page.find(".css") == std::string::npos) {
                    EXPECT_EQ(pages.count(page), 1u) << page;
                }
            }
            for (const auto& [unnamed, extension] : fixture.unnamed) {
                EXPECT_TRUE(classic || site.Reported().count(unnamed)) << unnamed;
            }
            for (const std::string& hidden : fixture.neverFound) {
                EXPECT_EQ(site.Reported().count(hidden), 0u) << hidden;
            }
            // Every page the scan asked for exists, and is asked for once;
            // a folder reached through a redirect is not asked for again. A
            // picture without an extension, or a folder in a picture's place,
            // is never fetched as a page.
            Strings asked;
            for (const test::Request& request : site.server.Requests()) {
                EXPECT_TRUE(request.target == fixture.start || pages.count(request.target) ||
                            fixture.redirected.count(request.target))
                    << request.target;
                EXPECT_TRUE(asked.insert(request.target).second) << request.target;
            }
        }
    }
}

// One page gives at most MaxLinksPerPage new links (a link met again costs
// nothing and does not count); past it the rest of that page is dropped,
// with one message naming the page and the cap. Other pages count afresh.
TEST(CrawlTest, APageGivesAtMostItsCapOfLinksWithOneMessage) {
    Site site;
    std::vector<std::string> messages;
    site.scan.SetMessageHook([&messages](const std::string& text) { messages.push_back(text); });
    site.scan.Impl().MaxLinksPerPage = 3;
    site.Page("/index.html",
              R"(<a href="/big.html">big</a> <img src="/a.jpg"> <img src="/a.jpg">)");
    site.Page("/big.html", R"(<img src="/a.jpg"> <img src="/b.jpg"> <img src="/b.jpg">
        <img src="/c.jpg"> <img src="/d.jpg"> <img src="/e.jpg"> <a href="/after.html">x</a>)");
    site.Page("/after.html", R"(<img src="/f.jpg">)");
    ASSERT_TRUE(site.Crawl("/index.html"));
    EXPECT_EQ(site.Reported(), (Strings{"/big.html", "/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg"}));
    EXPECT_EQ(site.Fetched(), (Strings{"/index.html", "/big.html"}));
    EXPECT_EQ(messages, std::vector<std::string>{site.Base() +
                                                 "/big.html: only the first 3 links of the page "
                                                 "are taken (the most from one page); the rest of "
                                                 "it is dropped"});
}

// A style sheet's pictures are the page's: at depth 1 the sheet of the start
// page, and the sheet it imports, are read, while a page it links is not.
TEST(CrawlTest, StyleSheetPicturesCountAtTheDepthOfTheirPage) {
    Site site(false);
    site.Page("/index.html",
              "<link rel=stylesheet href=/css/site.css><a href=next.html>n</a><img src=a.jpg>");
    site.server.Route("/css/site.css",
                      test::Reply::Http(200, {{"Content-Type", "text/css"}},
                                        "@import 'more.css'; body { background: url(bg.jpg) }"));
    site.server.Route("/css/more.css",
                      test::Reply::Http(200, {{"Content-Type", "text/css"}},
                                        ".m { background: url('../img/more.png') }"));
    site.Page("/next.html", "<img src=deep.jpg>");
    site.scan.SetDepthSearchLevel(1);
    ASSERT_TRUE(site.Crawl("/index.html"));
    EXPECT_EQ(site.Fetched(), (Strings{"/index.html", "/css/site.css", "/css/more.css"}));
    EXPECT_EQ(site.ReportedFiles(), (Strings{"/a.jpg", "/css/bg.jpg", "/img/more.png"}));
}

// Names in other scripts: a page's links are read in its encoding (its
// Content-Type charset, else its meta charset); paths go as UTF-8 escapes,
// queries in the page's encoding; one address however its escapes are
// written is one link.
TEST(CrawlTest, LinksAreReadInThePageEncoding) {
    Site site(false);
    // 图片/照片 1.jpg and 列表.htm?q=图片, in GBK, declared by a meta tag.
    site.Page("/gbk.html",
              "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
              "</head><body><img src=\"\xCD\xBC\xC6\xAC/\xD5\xD5\xC6\xAC 1.jpg\">"
              "<a href=\"\xC1\xD0\xB1\xED.htm?q=\xCD\xBC\xC6\xAC\">list</a></body></html>");
    // 照片.jpg in Big5, declared by the Content-Type.
    site.server.Route("/big5.html",
                      test::Reply::Http(200, {{"Content-Type", "text/html; charset=Big5"}},
                                        "<img src=\"\xB7\xD3\xA4\xF9.jpg\">"));
    // The same picture written raw in UTF-8, and escaped in small letters.
    site.Page("/utf8.html",
              "<img src=\"\xE5\x9B\xBE\xE7\x89\x87/\xE7\x85\xA7\xE7\x89\x87 1.jpg\">"
              "<img src=\"%e5%9b%be%e7%89%87/%e7%85%a7%e7%89%87%201.jpg\">");
    site.Page("/index.html",
              "<a href=gbk.html>g</a><a href=big5.html>b</a><a href=utf8.html>u</a>");
    site.scan.SetDepthSearchLevel(3);
    ASSERT_TRUE(site.Crawl("/index.html"));

    const std::string photo = "/%E5%9B%BE%E7%89%87/%E7%85%A7%E7%89%87%201.jpg";
    EXPECT_EQ(site.ReportedFiles(), (Strings{photo, "/%E7%85%A7%E7%89%87.jpg"}));
    int photoRows = 0;
    for (const FoundLink& link : site.links) {
        photoRows += link.url == photo ? 1 : 0;
    }
    EXPECT_EQ(photoRows, 1) << "one picture, two spellings, reported once";
    // 列表.htm's path in UTF-8, its query 图片 in GBK.
    EXPECT_EQ(site.Fetched().count("/%E5%88%97%E8%A1%A8.htm?q=%CD%BC%C6%AC"), 1u)
        << ::testing::PrintToString(site.Fetched());
}

}  // namespace
}  // namespace korvel::scanner
