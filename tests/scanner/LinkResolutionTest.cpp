/*
 * Tests how a scanner turns one value found on a page into a reported link, what type it gets, and
 * whether it is queued for fetching. Handle builds a fresh scanner and page, passes the value to
 * ProcessFoundLink, and records the OnLinkFound report along with the scheduler's queue count
 * afterwards. The table test then checks the resolved URL, type and queue count for each case.
 * Further tests check which address differences the visited keys keep, which cracked parts a
 * report carries, how keywords are matched, and which targets meta refresh tags give.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Dispatcher.h"
#include "scanner/FoundLinks.h"
#include "scanner/HttpDwnld.h"
#include "scanner/HttpGet.h"
#include "scanner/HttpScan.h"
#include "scanner/LinkKinds.h"
#include "scanner/LinkResolution.h"
#include "scanner/ScanImpl.h"
#include "scanner/VisitedKeys.h"

namespace korvel::scanner {
namespace {

// Holds the arguments of one OnLinkFound call. hrefOrSrc starts at '?', which is neither the 'S'
// nor the ' ' the tests expect, so a report that never set it cannot pass by accident.
struct Reported {
    std::string url, type, host, path, pathWithFile, extra;
    char hrefOrSrc = '?';
};

// reported stays empty when the handler never fired, which is how a dropped value shows. queued is
// the scheduler's count after the one value has been handled.
struct Outcome {
    std::optional<Reported> reported;
    int queued = 0;
};

// One found value handed to the link handler of a fresh scanner, as the page
// processor hands it; nothing is fetched.
Outcome Handle(const std::string& pageUrl, const std::string& value, int kind) {
    // Each call gets its own dispatcher and scanner, so queue counts and visited entries never
    // carry over from one case to the next.
    platform::Dispatcher dispatcher;
    THttpScan scan(dispatcher);
    scan.SetFileOfResults("");
    Outcome outcome;
    // The capture is by reference and each call overwrites outcome.reported, so only the last
    // report of a value is kept.
    scan.OnLinkFound = [&](TObject&, const std::string& url, const std::string& type,
                           const std::string&, const std::string& host, const std::string& path,
                           const std::string& pathWithFile, const std::string& extra, std::string&,
                           char hrefOrSrc, int, bool&) {
        outcome.reported = Reported{url, type, host, path, pathWithFile, extra, hrefOrSrc};
    };
    THttpGet page(dispatcher);
    page.CrackUrl.Crack(pageUrl, "");
    page.Depth = 1;
    TCrackUrl linkUrl;
    ProcessFoundLink(scan.Impl(), page, value, kind, linkUrl, 0);
    // Pages, frames and style sheets are expected to give 1 here. Pictures, archives, mail and
    // dropped values are expected to give 0.
    outcome.queued = scan.Impl().Scheduler->QueueCount();
    return outcome;
}

// One value with the page it was found on and its link kind. queued is the expected scheduler
// count.
struct Case {
    std::string page, value;
    int kind;
    std::string url, type;  // url "" when the value is dropped
    int queued;
};

// Queuing follows what a result is: values of type "htm" in a page's place are queued once. In a
// picture's place (picture src, srcset, lazy src, CSS url, meta image, icon), a value without an
// extension still gets "htm" but is not queued. Pictures, media and archives are reported without
// being queued.
TEST(LinkResolutionTest, ValuesResolveAndGetTheirTypes) {
    const std::string list = "http://www.site.org/dir/list.asp";
    // 1100 letters plus ".htm" makes 1104 characters, and the table expects a value this long to
    // be dropped without a report.
    const std::string longValue = std::string(1100, 'a') + ".htm";
    const Case cases[] = {
        {list, "mailto:me@x.org?subject=hi", markHref, "me@x.org", "mail", 0},
        {list, "pics/A.JPEG", markPictureSrc, "http://www.site.org/dir/pics/A.JPEG", "jpg", 0},
        {list, "page.php", markHref, "http://www.site.org/dir/page.php", "htm", 1},
        {list, "a.html", markHref, "http://www.site.org/dir/a.html", "htm", 1},
        {list, "x.js", markSrc, "http://www.site.org/dir/x.js", "htm", 1},
        // Only a query: the same page with it (a paged gallery), as browsers
        // resolve it; only a fragment, or nothing: the page itself, no link.
        {list, "?p=2", markHref, "http://www.site.org/dir/list.asp?p=2", "htm", 1},
        {"http://www.site.org/dir/list.asp?p=1", "?p=2", markHref,
         "http://www.site.org/dir/list.asp?p=2", "htm", 1},
        {"http://www.site.org/a/page", "?p=2", markHref, "http://www.site.org/a/page?p=2", "htm",
         1},
        {"http://www.site.org", "?p=2", markHref, "http://www.site.org/?p=2", "htm", 1},
        // A last "./" or "../" keeps its slash before a query, as in browsers.
        {"http://www.site.org/paged/", "./?paged=2", markHref, "http://www.site.org/paged/?paged=2",
         "htm", 1},
        {"http://www.site.org/a/b/", "../?p=2", markHref, "http://www.site.org/a/?p=2", "htm", 1},
        {list, "#", markHref, "", "", 0},
        {list, "#top", markHref, "", "", 0},
        {list, "", markSrc, "", "", 0},
        {"http://www.site.org/a/page", "x.htm", markHref, "http://www.site.org/a/page/x.htm", "htm",
         1},
        {list, "http://www.site.org/go.htm)", LinkKindNone, "http://www.site.org/go.htm", "htm", 1},
        {list, "http://intranet/home", markHref, "", "", 0},
        {list, "JavaScript:void", markHref, "", "", 0},
        {list, "http://www.site.org/pic.gif#top", markHref, "http://www.site.org/pic.gif", "gif",
         0},
        {list, "../up.Mpeg", markHref, "http://www.site.org/up.Mpeg", "mpg", 0},
        {list, "//cdn.site.org/c.png", markSrc, "http://cdn.site.org/c.png", "png", 0},
        {list, "files/a.zip", markValue, "http://www.site.org/dir/files/a.zip", "zip", 0},
        {list, "ftp://ftp.site.org/a.zip", markHref, "", "", 0},
        {list, "http://www.site.org/end.", markHref, "", "", 0},
        {list, longValue, markHref, "", "", 0},
        {"https://secure.site.org/d/", "x.jpg", markSrc, "https://secure.site.org/d/x.jpg", "jpg",
         0},
        {"http://www.site.org:8080/d/p.html", "/top/t.gif", markSrc,
         "http://www.site.org:8080/top/t.gif", "gif", 0},
        {"http://www.site.org/my%20pics/index.html", "x.jpg", markSrc,
         "http://www.site.org/my%20pics/x.jpg", "jpg", 0},
        // The type follows the last dot and matches in any letter case; the
        // URL keeps the server's spelling.
        {list, "photo.2024.jpg", markSrc, "http://www.site.org/dir/photo.2024.jpg", "jpg", 0},
        {list, "aqua_coeffs.txt.gif", markSrc, "http://www.site.org/dir/aqua_coeffs.txt.gif", "gif",
         0},
        {list, "IMG_0001.JPG", markSrc, "http://www.site.org/dir/IMG_0001.JPG", "jpg", 0},
        {list, "MAP.GIF", markSrc, "http://www.site.org/dir/MAP.GIF", "gif", 0},
        {list, "logo.SVG", markSrc, "http://www.site.org/dir/logo.SVG", "svg", 0},
        {list, "a%20b.jpg", markHref, "http://www.site.org/dir/a%20b.jpg", "jpg", 0},
        {list, "gp_level+.gif", markSrc, "http://www.site.org/dir/gp_level+.gif", "gif", 0},
        {list, "x[1].jpg", markHref, "http://www.site.org/dir/x[1].jpg", "jpg", 0},
        {list, "a(2).jpg", markSrc, "http://www.site.org/dir/a(2).jpg", "jpg", 0},
        // In a picture's place an address without an extension is asked as
        // a picture only, never fetched as a page; a frame's src is a page.
        {list, "/image.php?id=7", markPictureSrc, "http://www.site.org/image.php?id=7", "htm", 0},
        {list, "/media/abc123", markSrcset, "http://www.site.org/media/abc123", "htm", 0},
        {list, "../images/", markCssUrl, "http://www.site.org/images/", "htm", 0},
        {list, "lazy?w=1", markLazySrc, "http://www.site.org/dir/lazy?w=1", "htm", 0},
        {list, "/og", markMetaImage, "http://www.site.org/og", "htm", 0},
        {list, "/icon", markIcon, "http://www.site.org/icon", "htm", 0},
        {list, "frame.htm", markSrc, "http://www.site.org/dir/frame.htm", "htm", 1},
        // Style sheets are read for their pictures, linked or imported.
        {list, "site.css", markHref, "http://www.site.org/dir/site.css", "htm", 1},
        {list, "more.css", markCssUrl, "http://www.site.org/dir/more.css", "htm", 1},
        // One spelling of escapes: capitals, and raw bytes escaped.
        {list, "%e7%85%a7%201.jpg", markPictureSrc, "http://www.site.org/dir/%E7%85%A7%201.jpg",
         "jpg", 0},
        {list, "\xe7\x85\xa7%201.jpg", markPictureSrc, "http://www.site.org/dir/%E7%85%A7%201.jpg",
         "jpg", 0},
        {list, "http://www.site.org/\xe5\x9b\xbe/a.jpg?q=%e4", markHref,
         "http://www.site.org/%E5%9B%BE/a.jpg?q=%E4", "htm", 1},
        {list, "100%.jpg", markPictureSrc, "http://www.site.org/dir/100%.jpg", "jpg", 0},
    };
    // SCOPED_TRACE shows only the first 60 characters of the value, so the 1104-character case
    // stays readable when it fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + " + " + c.value.substr(0, 60));
        const Outcome outcome = Handle(c.page, c.value, c.kind);
        if (c.url.empty()) {
            EXPECT_FALSE(outcome.reported.has_value());
        } else {
            // value_or(Reported{}) lets a missing report compare as an empty URL and type, so the
            // expectation fails instead of throwing bad_optional_access.
            EXPECT_EQ(outcome.reported.value_or(Reported{}).url, c.url);
            EXPECT_EQ(outcome.reported.value_or(Reported{}).type, c.type);
        }
        // The count is checked for dropped values too, where it must stay 0.
        EXPECT_EQ(outcome.queued, c.queued);
    }
}

// The visited list folds case; the key keeps path and query exact while
// scheme and host stay case-blind.
TEST(LinkResolutionTest, VisitedKeysAreCaseBlindOnlyInSchemeAndHost) {
    // same says whether b's key should be found once a's key is in the list.
    struct Pair {
        std::string a, b;
        bool same;
    };
    const Pair cases[] = {
        {"http://Host.ORG/a.jpg", "HTTP://host.org/a.jpg", true},
        {"http://host.org/MAP.GIF", "http://host.org/map.gif", false},
        {"http://host.org/Case.jpg", "http://host.org/CASE.jpg", false},
        {"http://host.org/case.jpg", "http://host.org/cAse.jpg", false},
        {"http://host.org/p?q=A", "http://host.org/p?q=a", false},
        {"http://host.org?Q", "http://host.org?q", false},
        {"http://host.org/a\001b", "http://host.org/a\001B", false},
        {"http://host.org/same", "http://host.org/same", true},
        // Escapes differing only in the case of their hex digits, or a byte
        // and its escape, are one address; an escaped "/" is not a "/".
        {"http://host.org/%e7%85%a7.jpg", "http://host.org/%E7%85%A7.jpg", true},
        {"http://host.org/\xe7\x85\xa7.jpg", "http://host.org/%e7%85%a7.jpg", true},
        {"http://host.org/p?q=%c4", "http://host.org/p?q=%C4", true},
        {"http://host.org/a%2fb", "http://host.org/a/b", false},
        {"http://host.org/%4a", "http://host.org/J", false},
    };
    for (const Pair& c : cases) {
        // A fresh list for each pair holds only a's key, so the second call can match nothing
        // else.
        TQuickSortStringList visited;
        int found = -1;
        int insertAt = -1;
        // The first result is ignored: this call only inserts a's key into the empty list. The
        // second call returns true only when VisitedKey(b) equals an entry under the list's
        // case-folding compare.
        visited.FindOrInsert(VisitedKey(c.a), found, insertAt, true);
        EXPECT_EQ(visited.FindOrInsert(VisitedKey(c.b), found, insertAt, true), c.same)
            << c.a << " / " << c.b;
    }
}

// A web link's report splits out the host, the directory path, the path with its file, and the
// query. A mail link carries its address as url and leaves these parts empty.
TEST(LinkResolutionTest, ReportCarriesTheCrackedPartsOfWebLinksOnly) {
    const Outcome picture =
        Handle("http://www.site.org/dir/list.asp", "pics/a.jpg?v=1", markPictureSrc);
    ASSERT_TRUE(picture.reported.has_value());
    EXPECT_EQ(picture.reported->type, "htm");  // a query makes a page
    EXPECT_EQ(picture.reported->host, "www.site.org");
    EXPECT_EQ(picture.reported->path, "/dir/pics/");
    EXPECT_EQ(picture.reported->pathWithFile, "/dir/pics/a.jpg");
    EXPECT_EQ(picture.reported->extra, "?v=1");
    // 'S' is what a picture src reports here; the mail value given as markValue reports ' '.
    EXPECT_EQ(picture.reported->hrefOrSrc, 'S');

    // The scheme is written in capitals and is still read as mail.
    const Outcome mail = Handle("http://www.site.org/", "MAILTO:a@b.org", markValue);
    ASSERT_TRUE(mail.reported.has_value());
    EXPECT_EQ(mail.reported->host, "");
    EXPECT_EQ(mail.reported->path, "");
    EXPECT_EQ(mail.reported->pathWithFile, "");
    EXPECT_EQ(mail.reported->extra, "");
    EXPECT_EQ(mail.reported->hrefOrSrc, ' ');
}

// Keywords are matched as substrings of the lower-cased URL. "STATS" contains "stat" and "Track=1"
// contains "track" once lowered, while an empty list matches nothing.
TEST(LinkResolutionTest, KeywordsMatchTheLowerCasedUrl) {
    TQuickSortStringList keywords;
    // The leading line break gives an empty first entry. The third check expects false, so that
    // empty entry must not match every URL.
    keywords.SetText("\r\ntrack\r\nstat");
    EXPECT_TRUE(ContainsKeyword(keywords, "http://h.org/STATS/x.gif"));
    EXPECT_TRUE(ContainsKeyword(keywords, "http://h.org/a.htm?Track=1"));
    EXPECT_FALSE(ContainsKeyword(keywords, "http://h.org/pics/x.gif"));
    TQuickSortStringList empty;
    EXPECT_FALSE(ContainsKeyword(empty, "http://h.org/stat"));
}

TEST(LinkResolutionTest, MetaRefreshTargets) {
    struct Refresh {
        std::string page, equiv, contentName, content, target;
    };
    const Refresh cases[] = {
        {"http://h.org/d/", "refresh", "CONTENT", "0; URLnext.htm", "http://h.org/d/next.htm"},
        {"http://h.org/d/index.html", "Refresh", "CONTENT", "0; URLnext.htm",
         "http://h.org/d/next.htm"},
        {"http://h.org/d/page", "REFRESH", "CONTENT", "5;URLx.htm", "http://h.org/d/page/x.htm"},
        {"http://h.org", "refresh", "CONTENT", "0;URLx.htm", "http://h.org/x.htm"},
        {"http://h.org/d/", "refresh", "CONTENT", "0; URL/abs.htm", "http://h.org/abs.htm"},
        {"http://h.org/d/", "refresh", "CONTENT", "0; URLhttp://o.org/", "http://o.org/"},
        {"http://h.org/d/", "refresh", "CONTENT", "0; urlnext.htm", ""},
        {"http://h.org/d/", "refresh", "CONTENT", "0; URL", ""},
        {"http://h.org/d/", "expires", "CONTENT", "0; URLnext.htm", ""},
        {"http://h.org/d/", "refresh", "NAME", "0; URLnext.htm", ""},
    };
    for (const Refresh& c : cases) {
        THeadTag tag;
        tag.TagType = "META";
        // The first slot holds the equiv attribute; the second holds the attribute whose name and
        // value are under test.
        tag.Slots[0] = {"HTTP-EQUIV", c.equiv};
        tag.Slots[1] = {c.contentName, c.content};
        TCrackUrl page;
        // ASSERT stops the case at once, so a page URL that fails to crack is never used as the
        // base.
        ASSERT_TRUE(page.Crack(c.page, ""));
        EXPECT_EQ(MetaRefreshTarget(tag, page), c.target) << c.page << " " << c.content;
    }
}

}  // namespace
}  // namespace korvel::scanner
