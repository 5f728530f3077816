// Galleries crawled by a real scanner against a scripted server: chains of
// next pages followed at their first page's depth, and thumbnails named
// with their full-size pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dispatcher.h"
#include "scanner/HttpScan.h"
#include "scanner/NextPageLinks.h"
#include "tests/support/GallerySites.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::scanner {
namespace {

using Strings = std::set<std::string>;

// A gallery on a scripted server, crawled to its end. Addresses are kept
// as request targets ("/next/1.html").
class Gallery {
public:
    // The server's handler reaches the site through this, so it answers from the Gallery's own
    // copy; site is declared before server and is therefore already built when the server is.
    explicit Gallery(test::GallerySite gallery)
        : site(std::move(gallery)),
          server([this](const test::Request& request) { return site.Answer(request); }) {
        scan.SetFileOfResults("");
        // Only the address and the type are read. Every address becomes a request target first,
        // and only links of type "jpg" count as pictures, so the sets hold targets rather than
        // full URLs.
        scan.OnLinkFound = [this](TObject&, const std::string& url, const std::string& type,
                                  const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, std::string&, char, int,
                                  bool&) {
            const std::string target = Target(url);
            if (type == "jpg") {
                pictures.insert(target);
            }
            // A thumbnail is named just before it is reported.
            if (!namedNext.empty()) {
                EXPECT_EQ(target, namedNext) << "the thumbnail named is not the link reported";
                namedNext.clear();
            }
        };
        // Every thumbnail and full-size pair is recorded whatever the mode. The check on the next
        // report is armed only while thumbnails are still reported, since with FullSizeOnly the
        // thumbnail's own link may never come.
        scan.OnFullSizeFound = [this](TObject&, const std::string& thumbnail,
                                      const std::string& full) {
            fullOf[Target(thumbnail)] = Target(full);
            if (!scan.FullSizeOnly()) {
                namedNext = Target(thumbnail);
            }
        };
        scan.OnWorking = [this](TObject&, bool working) { ended = !working; };
    }

    // Crawls from the site's start; false when it did not start or end.
    bool Crawl(int depth, bool classic = false) {
        scan.SetDepthSearchLevel(depth);
        scan.SetClassic(classic);
        // The flag is reset before starting so that the end of an earlier crawl cannot satisfy
        // this wait. A failed StartWithUrl skips the dispatcher run through &&, and a crawl still
        // running after 30 s also gives false.
        ended = false;
        return scan.StartWithUrl(server.Url(site.start)) &&
               dispatcher.RunUntil([this] { return ended; }, std::chrono::seconds(30));
    }

    // The pages the server was asked for.
    Strings Fetched() const {
        Strings fetched;
        // Requests for anything not in site.pages, such as pictures, are left out, and the set
        // collapses repeated requests, so its size counts distinct pages fetched.
        for (const test::Request& request : server.Requests()) {
            if (site.pages.count(request.target) != 0) {
                fetched.insert(request.target);
            }
        }
        return fetched;
    }

    std::string Target(const std::string& url) const {
        // rfind from position 0 is a starts-with test: an address that begins with the server's
        // base loses it, so base + "/next/1.html" gives "/next/1.html". Any other address is
        // returned whole.
        return url.rfind(server.BaseUrl(), 0) == 0 ? url.substr(server.BaseUrl().size()) : url;
    }

    test::GallerySite site;
    test::ScriptedServer server;
    platform::Dispatcher dispatcher;
    THttpScan scan{dispatcher};
    Strings pictures;
    std::map<std::string, std::string> fullOf;
    std::string namedNext;
    bool ended = false;
};

// The pictures of the first `pages` pages of a next-only gallery.
Strings FirstPages(const test::GallerySite& site, int pages) {
    Strings pictures;
    for (const std::string& picture : site.pictures) {
        // The page is the integer after the name's last "/p". stoi stops at the first non-digit,
        // so a name ending in "/p3x.jpg" counts as page 3 and is kept when pages is 3 or more.
        const std::size_t at = picture.rfind("/p");
        if (std::stoi(picture.substr(at + 2)) <= pages) {
            pictures.insert(picture);
        }
    }
    return pictures;
}

TEST(GalleryCrawlTest, EveryMarkOfANextPageIsFollowedAtTheSameDepth) {
    // Each mark is tried in both modes with a fresh Gallery, so no scanner state or recorded
    // result passes from one run to the next.
    for (const test::NextMarkCase& mark : test::NextMarkCases()) {
        for (const bool classic : {false, true}) {
            SCOPED_TRACE(std::string(mark.name) + (classic ? " classic" : " modern"));
            Gallery gallery(test::NextOnlyGallery(mark));
            // Depth 1 is the start page alone, were it not for its next links.
            ASSERT_TRUE(gallery.Crawl(1, classic));
            // 24 pictures from 8 distinct pages at depth 1 means every next page was followed
            // without spending a level.
            EXPECT_EQ(gallery.pictures.size(), 24u);
            EXPECT_EQ(gallery.pictures, gallery.site.pictures);
            EXPECT_EQ(gallery.Fetched().size(), 8u);
        }
    }
}

TEST(GalleryCrawlTest, WithoutNextPagesANextLinkSpendsADepthLevel) {
    Gallery gallery(test::NextOnlyGallery({"next", test::NextMark::textNext}));
    // With no next pages allowed, a next link is an ordinary link, so depth 2 reaches the start
    // page and page 2 only.
    gallery.scan.SetNextPages(0);
    ASSERT_TRUE(gallery.Crawl(2));
    EXPECT_EQ(gallery.pictures, FirstPages(gallery.site, 2));
}

TEST(GalleryCrawlTest, AChainStopsAtNextPagesAndGoesOnOneLevelDeeper) {
    const test::GallerySite site = test::NextOnlyGallery({"rela", test::NextMark::relNextOnA});
    {
        Gallery gallery(site);
        gallery.scan.SetNextPages(3);
        ASSERT_TRUE(gallery.Crawl(1));
        // The start page and three next pages.
        EXPECT_EQ(gallery.pictures, FirstPages(site, 4));
    }
    {
        // Page 5 is a plain link one level down; a new chain starts there.
        Gallery gallery(site);
        gallery.scan.SetNextPages(3);
        ASSERT_TRUE(gallery.Crawl(2));
        EXPECT_EQ(gallery.pictures, site.pictures);
    }
}

TEST(GalleryCrawlTest, APageLeftOutForItsDepthIsFollowedWhenANextLinkReachesIt) {
    test::GallerySite site;
    // Page 3 is first met as a numbered link one level down, then as the
    // next page of page 2.
    site.pages["/n/1.html"] = "<img src=a.jpg><a href=3.html>3</a> <a href=2.html>Next</a>";
    site.pages["/n/2.html"] = "<img src=b.jpg><a href=3.html rel=next>3</a>";
    site.pages["/n/3.html"] = "<img src=c.jpg>";
    site.pictures = {"/n/a.jpg", "/n/b.jpg", "/n/c.jpg"};
    site.start = "/n/1.html";
    Gallery gallery(site);
    // At depth 1, c.jpg can only come through the chain, so the earlier skip of page 3 must not
    // have counted as a visit.
    ASSERT_TRUE(gallery.Crawl(1));
    EXPECT_EQ(gallery.pictures, site.pictures);
}

TEST(GalleryCrawlTest, AGalleryOfQueryOnlyLinksIsReadToItsEnd) {
    // 200 leaves the chain effectively unbounded for this gallery, so depth 1 must read
    // everything; 0 puts each page one level deeper than the last.
    for (const int nextPages : {200, 0}) {
        SCOPED_TRACE(nextPages);
        Gallery gallery(test::QueryOnlyGallery());
        gallery.scan.SetNextPages(nextPages);
        // Without next pages, page 8 is eight levels down.
        ASSERT_TRUE(gallery.Crawl(nextPages == 0 ? 8 : 1));
        EXPECT_EQ(gallery.pictures.size(), 24u);
        EXPECT_EQ(gallery.pictures, gallery.site.pictures);
    }
}

// At depth 2 the photo pages are read as well. Every thumbnail therefore gets its full-size
// picture, and because thumbnails are still reported, the constructor's check proves that each
// naming comes just before its thumbnail's link.
TEST(GalleryCrawlTest, EachThumbnailIsNamedWithItsFullSizePicture) {
    const test::ThumbnailGrid grid = test::ThumbnailGridSite();
    Gallery gallery(grid.site);
    ASSERT_TRUE(gallery.Crawl(2));
    EXPECT_EQ(gallery.fullOf, grid.fullOf);
    EXPECT_EQ(gallery.pictures, grid.site.pictures);
}

TEST(GalleryCrawlTest, FullSizeOnlyReportsNoThumbnail) {
    const test::ThumbnailGrid grid = test::ThumbnailGridSite();
    Gallery gallery(grid.site);
    gallery.scan.SetFullSizeOnly(true);
    ASSERT_TRUE(gallery.Crawl(2));
    EXPECT_EQ(gallery.pictures, grid.fullSize);
    EXPECT_EQ(gallery.fullOf, grid.fullOf);
}

TEST(GalleryCrawlTest, AThumbnailWhosePhotoPageIsNotReadStaysAPicture) {
    const test::ThumbnailGrid grid = test::ThumbnailGridSite();
    Gallery gallery(grid.site);
    gallery.scan.SetFullSizeOnly(true);
    // The photo pages are one level down: only the links to pictures tell.
    ASSERT_TRUE(gallery.Crawl(1));
    // Thumbnails 1 to 3 give way to their big pictures, and 4 to 6 are reported as thumbnails.
    // Five pairs are known because only thumbnail 4 is never named.
    EXPECT_EQ(gallery.pictures,
              (Strings{"/grid/big/1.jpg", "/grid/big/2.jpg", "/grid/big/3.jpg", "/grid/thumb/4.jpg",
                       "/grid/thumb/5.jpg", "/grid/thumb/6.jpg"}));
    EXPECT_EQ(gallery.fullOf.size(), 5u);
    EXPECT_EQ(gallery.fullOf.count("/grid/thumb/4.jpg"), 0u);
}

TEST(GalleryCrawlTest, APhotoPageThatFailsLeavesItsThumbnailAPicture) {
    test::ThumbnailGrid grid = test::ThumbnailGridSite();
    grid.site.pages.erase("/grid/photo/5.html");  // a 404
    Gallery gallery(grid.site);
    gallery.scan.SetFullSizeOnly(true);
    ASSERT_TRUE(gallery.Crawl(2));
    // Only the thumbnail whose photo page failed stays a picture; thumbnail 4 is still replaced,
    // so one failed photo page does not affect its neighbours.
    EXPECT_EQ(gallery.pictures.count("/grid/thumb/5.jpg"), 1u);
    EXPECT_EQ(gallery.pictures.count("/grid/big/5.jpg"), 0u);
    EXPECT_EQ(gallery.pictures.count("/grid/thumb/4.jpg"), 0u);
}

TEST(NextPageLinksTest, LabelsAreWordsAndSignsAfterTrimmingAndFolding) {
    // The accepted labels show that surrounding spaces, letter case and a line break between words
    // do not matter, and that a sign may follow the word.
    for (const char* label :
         {"Next", " NEXT ", "next\n page", "下一页", "下页", "»", "›", "→", ">", "Next »"}) {
        EXPECT_TRUE(IsNextLabel(label)) << label;
    }
    // Rejected: the empty label, backward signs, words run together, a bare number, and "next" as
    // part of a longer phrase.
    for (const char* label : {"", "Previous", "«", "nextpage", "2", "next photo set", "<"}) {
        EXPECT_FALSE(IsNextLabel(label)) << label;
    }
    // rel is read as space-separated tokens in any case; "nextpage" is a single token that is not
    // "next".
    EXPECT_TRUE(IsRelNext("prefetch NEXT"));
    EXPECT_FALSE(IsRelNext("nextpage"));
}

// A page without a number counts as page 1. Parameters match in any order, and the number may come
// from "page", "p", "paged" or a "/page/N" path, with or without a trailing slash. A link is
// refused when its number is not exactly one higher, when another parameter or path part differs,
// or when the page's own number is missing or not digits.
TEST(NextPageLinksTest, TheNextAddressHasItsPageNumberOneHigher) {
    struct Case {
        const char* page;
        const char* link;
        bool next;
    };
    const Case cases[] = {
        {"http://h/g.php", "http://h/g.php?page=2", true},
        {"http://h/g.php?page=2", "http://h/g.php?page=3", true},
        {"http://h/g.php?page=2", "http://h/g.php?page=4", false},
        {"http://h/g.php?page=2", "http://h/g.php?page=1", false},
        {"http://h/g.php?cat=7&p=2", "http://h/g.php?p=3&cat=7", true},
        {"http://h/g.php?cat=7&p=2", "http://h/g.php?p=3&cat=8", false},
        {"http://h/g.php?page=2", "http://h/other.php?page=3", false},
        {"http://h/blog/", "http://h/blog/?paged=2", true},
        {"http://h/blog/", "http://h/blog/page/2/", true},
        {"http://h/blog/page/2/", "http://h/blog/page/3/", true},
        {"http://h/blog/page/2/", "http://h/blog/page/3", true},
        {"http://h/blog/page/2/", "http://h/news/page/3/", false},
        {"http://h/blog/page/x/", "http://h/blog/page/3/", false},
        {"http://h/a.html", "http://h/b.html", false},
        {"http://h/g.php?page=", "http://h/g.php?page=2", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNextPageAddress(c.page, c.link), c.next) << c.page << " -> " << c.link;
    }
}

}  // namespace
}  // namespace korvel::scanner
