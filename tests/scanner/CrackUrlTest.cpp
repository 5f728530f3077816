#include "scanner/CrackUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::scanner {
namespace {

struct CrackCase {
    std::string url;
    bool valid;
    std::string scheme = {}, host = {}, user = {}, password = {};
    int port = 0;
    std::string path = {}, extra = {}, directory = {}, domain = {};
};

void PrintTo(const CrackCase& c, std::ostream* out) {
    *out << '"' << c.url << '"';
}

class CrackTable : public ::testing::TestWithParam<CrackCase> {};

TEST_P(CrackTable, SplitsAndDerives) {
    const CrackCase& c = GetParam();
    TCrackUrl crack;
    EXPECT_EQ(crack.Crack(c.url, ""), c.valid);
    EXPECT_EQ(crack.Valid, c.valid);
    EXPECT_EQ(crack.GetUrl(), c.url);
    if (!c.valid) {
        return;
    }
    EXPECT_EQ(crack.Scheme, c.scheme);
    EXPECT_EQ(crack.HostName, c.host);
    EXPECT_EQ(crack.UserName, c.user);
    EXPECT_EQ(crack.Password, c.password);
    EXPECT_EQ(crack.Port, c.port);
    EXPECT_EQ(crack.UrlPath, c.path);
    EXPECT_EQ(crack.ExtraInfo, c.extra);
    EXPECT_EQ(crack.Directory, c.directory);
    EXPECT_EQ(crack.Domain, c.domain);
    EXPECT_EQ(crack.LocalFileName, "");
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CrackTable,
    ::testing::Values(
        // url, valid, scheme, host, user, password, port, path, extra, directory, domain
        CrackCase{"http://www.example.com/a/b.html?x=1#top", true, "http", "www.example.com", "",
                  "", 80, "/a/b.html", "?x=1#top", "/a/", "example.com"},
        CrackCase{"http://host", true, "http", "host", "", "", 80, "", "", "/", ""},
        CrackCase{"http://h.com/", true, "http", "h.com", "", "", 80, "/", "", "/", "h"},
        CrackCase{"https://u.v.w/a/b", true, "https", "u.v.w", "", "", 443, "/a/b", "", "/a/b/",
                  "v.w"},
        CrackCase{"ftp://user:pa%20ss@x.u.v.w:2121/a/b/", true, "ftp", "x.u.v.w", "user", "pa ss",
                  2121, "/a/b/", "", "/a/b/", "v.w"},
        CrackCase{"ftp://v.w/a", true, "ftp", "v.w", "", "", 21, "/a", "", "/", "v"},
        CrackCase{"http://h/a%20b/c%2Ehtml", true, "http", "h", "", "", 80, "/a b/c.html", "",
                  "/a b/", ""},
        CrackCase{"http://h/a b.jpg", true, "http", "h", "", "", 80, "/a b.jpg", "", "/", ""},
        CrackCase{"http://h.org?q=%41", true, "http", "h.org", "", "", 80, "", "?q=A", "/", "h"},
        CrackCase{"http://h.org/#frag", true, "http", "h.org", "", "", 80, "/", "#frag", "/", "h"},
        CrackCase{"http://127.0.0.1:8080/x.html", true, "http", "127.0.0.1", "", "", 8080,
                  "/x.html", "", "/", "0.1"},
        CrackCase{"abcdefghijklmnopqrst://h/x", true, "abcdefghijklmnopqrst", "h", "", "", 0, "/x",
                  "", "/", ""},
        CrackCase{"abcdefghijklmnopqrstu://h/x", false},
        CrackCase{"mailto:someone@example.com", false}, CrackCase{"www.example.com/a.html", false},
        CrackCase{"/relative/path.html", false}, CrackCase{"http://", false},
        CrackCase{"", false}));

TEST(CrackUrl, SecondCrackReplacesEveryField) {
    TCrackUrl crack;
    ASSERT_TRUE(crack.Crack("http://user:pw@www.example.com:81/a/b.html?q", "/cache"));
    EXPECT_EQ(crack.LocalFileName, "/cache/www.example.com/a/index.html");
    ASSERT_TRUE(crack.Crack("http://intranet/x", ""));
    EXPECT_EQ(crack.HostName, "intranet");
    EXPECT_EQ(crack.Domain, "");
    EXPECT_EQ(crack.UserName, "");
    EXPECT_EQ(crack.Password, "");
    EXPECT_EQ(crack.Port, 80);
    EXPECT_EQ(crack.ExtraInfo, "");
    EXPECT_EQ(crack.LocalFileName, "");
    EXPECT_FALSE(crack.Crack("no scheme here", "/cache"));
    EXPECT_EQ(crack.HostName, "");
    EXPECT_EQ(crack.Directory, "/");
    EXPECT_EQ(crack.LocalFileName, "");
}

TEST(CrackUrl, GetUrlIgnoresChangedFields) {
    TCrackUrl crack;
    const std::string url = "http://example.com/page.html";
    ASSERT_TRUE(crack.Crack(url, ""));
    crack.Port = 8080;
    crack.UserName = "someone";
    crack.Password = "secret";
    EXPECT_EQ(crack.GetUrl(), url);
}

TEST(CrackUrl, LastCharPos) {
    EXPECT_EQ(LastCharPos('/', ""), 0);
    EXPECT_EQ(LastCharPos('/', "abc"), 0);
    EXPECT_EQ(LastCharPos('/', "/abc"), 1);
    EXPECT_EQ(LastCharPos('/', "/a/b/"), 5);
}

TEST(CrackUrl, ReplaceCharInPlace) {
    std::string text = "a\\b\\c";
    ReplaceChar('\\', '/', text);
    EXPECT_EQ(text, "a/b/c");
}

TEST(CrackUrl, UrlPathToLocalFile) {
    EXPECT_EQ(UrlPathToLocalFile("/cache", "h/a/b/"), "/cache/h/a/b/index.html");
    EXPECT_EQ(UrlPathToLocalFile("/cache/", "h/a/b/"), "/cache/h/a/b/index.html");
    EXPECT_EQ(UrlPathToLocalFile("/cache", "h"), "/cache/h/index.html");
    EXPECT_EQ(UrlPathToLocalFile("/cache", "h/a/page"), "/cache/h/a/page");
    // Decoded ".." segments never lead out of the folder.
    EXPECT_EQ(UrlPathToLocalFile("/cache", "h/../../etc/"), "/cache/h/etc/index.html");
    EXPECT_EQ(UrlPathToLocalFile("/cache", "h/a/.."), "/cache/h/a/index.html");
}

TEST(CrackUrl, EncodedDotSegmentsStayUnderTheRoot) {
    TCrackUrl crack;
    ASSERT_TRUE(crack.Crack("http://h/%2e%2e/%2e%2e/etc/", "/cache"));
    EXPECT_EQ(crack.LocalFileName.rfind("/cache/h/", 0), 0u) << crack.LocalFileName;
    EXPECT_EQ(crack.LocalFileName.find(".."), std::string::npos) << crack.LocalFileName;
}

}  // namespace
}  // namespace korvel::scanner
