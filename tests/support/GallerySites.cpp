/*
 * Builds in-memory gallery sites for crawler tests. Each builder fills a GallerySite's page map
 * with generated HTML, keyed by the exact request target, and Answer serves from that map.
 * Pictures both writes a page's img tags and records their targets, so the recorded set matches
 * what the pages show. NextOnlyGallery varies only how the next-page link is marked, and
 * QueryOnlyGallery links by bare query strings. ThumbnailGridSite also records which thumbnail
 * stands for which full-size picture.
 */
#include "tests/support/GallerySites.h"

namespace korvel::test {

namespace {

// Pages run from 1 to 8, and the last page has no next link.
constexpr int kPages = 8;
constexpr int kPicturesPerPage = 3;

std::string Head(const std::string& extra = "") {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Gallery</title>" + extra +
           "</head><body>";
}

// The three pictures of page `page`, relative to the page, and their targets.
std::string Pictures(GallerySite& site, const std::string& folder, const std::string& relative,
                     int page) {
    std::string html;
    for (int i = 1; i <= kPicturesPerPage; ++i) {
        // Names follow p<page>_<i>.jpg, so page 2 gives p2_1.jpg to p2_3.jpg. `relative` prefixes
        // only the src, so a nested page can climb back to `folder`. The recorded target is always
        // folder + name.
        const std::string name = "p" + std::to_string(page) + "_" + std::to_string(i) + ".jpg";
        html += "<div class=photo><img src=\"" + relative + name + "\" alt=\"photo\"></div>\n";
        site.pictures.insert(folder + name);
    }
    return html;
}

// The link to the next page, written as `mark` marks it; `href` is relative.
std::string NextLink(NextMark mark, const std::string& href, int next) {
    switch (mark) {
        case NextMark::relNextOnA:
            return "<a rel=\"next\" href=\"" + href + "\">more photos</a>";
        case NextMark::relNextOnLink:
            // This form's link sits in the head as a <link> tag, added by NextOnlyGallery, so the
            // body gets no anchor.
            return "";
        case NextMark::textNext:
            return "<a href=\"" + href + "\"> Next </a>";
        case NextMark::textChinese:
            return "<a href=\"" + href + "\">下一页</a>";
        case NextMark::textGuillemet:
            return "<a class=pager href=\"" + href + "\">&raquo;</a>";
        case NextMark::ariaLabel:
            return "<a href=\"" + href + "\" aria-label=\"Next page\"><span class=icon></span></a>";
        case NextMark::altOfImage:
            return "<a href=\"" + href + "\"><img src=\"../arrow.gif\" alt=\"next\"></a>";
        case NextMark::queryPage:
        case NextMark::queryP:
        case NextMark::queryPaged:
        case NextMark::pathPage:
            // Numbered forms use the page number as link text, so only the href's query or path
            // tells that the link leads to the next page.
            return "<a href=\"" + href + "\">" + std::to_string(next) + "</a>";
    }
    return "";
}

}  // namespace

Reply GallerySite::Answer(const Request& request) const {
    // Lookup uses the whole target, query included, so '/list/list.asp?page=2' and
    // '/list/list.asp?page=3' are separate pages.
    if (const auto page = pages.find(request.target); page != pages.end()) {
        return Reply::Html(page->second);
    }
    // Any .gif or .png target answers as a picture even when it is not recorded. This serves the
    // altOfImage arrow at /arrow.gif and the grid's logo, neither of which is in `pictures`.
    if (pictures.count(request.target) != 0 || request.target.ends_with(".gif") ||
        request.target.ends_with(".png")) {
        return Reply::Http(200, {{"Content-Type", "image/jpeg"}},
                           "\xFF\xD8\xFF\xE0 picture " + request.target);
    }
    return Reply::Html("<p>not here</p>", 404);
}

const std::vector<NextMarkCase>& NextMarkCases() {
    // Each name becomes the folder of NextOnlyGallery, so 'zh' is served under /zh/.
    static const std::vector<NextMarkCase> cases = {
        {"rela", NextMark::relNextOnA},
        {"rellink", NextMark::relNextOnLink},
        {"next", NextMark::textNext},
        {"zh", NextMark::textChinese},
        {"raquo", NextMark::textGuillemet},
        {"aria", NextMark::ariaLabel},
        {"alt", NextMark::altOfImage},
        {"page", NextMark::queryPage},
        {"p", NextMark::queryP},
        {"paged", NextMark::queryPaged},
        {"path", NextMark::pathPage},
    };
    return cases;
}

GallerySite NextOnlyGallery(const NextMarkCase& mark) {
    GallerySite site;
    const std::string folder = "/" + std::string(mark.name) + "/";
    // The target of page n, and the relative link to it from page n - 1.
    const auto target = [&](int n) -> std::string {
        switch (mark.mark) {
            case NextMark::queryPage:
                return folder + "gallery.php" + (n == 1 ? "" : "?page=" + std::to_string(n));
            case NextMark::queryP:
                return folder + "index.php" + (n == 1 ? "" : "?p=" + std::to_string(n));
            case NextMark::queryPaged:
                return folder + (n == 1 ? "" : "?paged=" + std::to_string(n));
            case NextMark::pathPage:
                return folder + (n == 1 ? "" : "page/" + std::to_string(n) + "/");
            default:
                return folder + std::to_string(n) + ".html";
        }
    };
    for (int n = 1; n <= kPages; ++n) {
        // For pathPage, page n > 1 lives at '/path/page/n/', two folders below '/path/', so both
        // its picture sources and its next link get '../../'.
        const bool nested = mark.mark == NextMark::pathPage && n > 1;
        const std::string up = nested ? "../../" : "";
        // Relative to the page: a path gallery's later pages sit two folders down.
        std::string next = target(n + 1).substr(folder.size());
        if (nested) {
            next = up + next;
        }
        // Only relNextOnLink puts the link in the head, and never on the last page.
        const std::string linkTag = mark.mark == NextMark::relNextOnLink && n < kPages
                                        ? "<link rel=\"next\" href=\"" + next + "\">"
                                        : "";
        std::string html = Head(linkTag) + "<h1>Page " + std::to_string(n) + "</h1>\n" +
                           Pictures(site, folder, up, n);
        if (n < kPages) {
            html += "<nav>" + NextLink(mark.mark, next, n + 1) + "</nav>";
        }
        site.pages[target(n)] = html + "</body></html>";
    }
    site.start = target(1);
    return site;
}

GallerySite QueryOnlyGallery() {
    GallerySite site;
    for (int n = 1; n <= kPages; ++n) {
        // Besides its next link, each page links back to '?page=1', so page 1 links to itself.
        // Reaching '/list/list.asp?page=N' requires resolving a query-only href against the page's
        // own path.
        std::string html = Head() + Pictures(site, "/list/", "", n) + "<a href=\"?page=1\">1</a>";
        if (n < kPages) {
            html += " <a href=\"?page=" + std::to_string(n + 1) + "\">" + std::to_string(n + 1) +
                    "</a>";
        }
        site.pages["/list/list.asp?page=" + std::to_string(n)] = html + "</body></html>";
    }
    site.start = "/list/list.asp?page=1";
    return site;
}

ThumbnailGrid ThumbnailGridSite() {
    ThumbnailGrid grid;
    GallerySite& site = grid.site;
    // The logo has an absolute .png src and is kept out of `pictures`, so Answer serves it only
    // through its .png rule.
    const std::string logo = "<header><img src=\"/grid/logo.png\" alt=\"Grid\"></header>";
    std::string index = Head() + logo +
                        "<a href=\"big/1.jpg\"><img src=\"thumb/1.jpg\" alt=\"one\"></a>\n"
                        "<a href=\"big/2.jpg\"><picture><source srcset=\"thumb/2-2x.jpg 2x\">"
                        "<img src=\"thumb/2.jpg\" alt=\"two\"></picture></a>\n"
                        "<a href=\"big/3.jpg\"><img src=\"thumb/3.jpg\" "
                        "srcset=\"thumb/3-2x.jpg 2x\" alt=\"three\"></a>\n";
    // Thumbnails 1 to 3 link straight to their full-size pictures. The 2x srcset variants of 2 and
    // 3 map to the same full pictures.
    for (int n = 1; n <= 3; ++n) {
        grid.fullOf["/grid/thumb/" + std::to_string(n) + ".jpg"] =
            "/grid/big/" + std::to_string(n) + ".jpg";
    }
    grid.fullOf["/grid/thumb/2-2x.jpg"] = "/grid/big/2.jpg";
    grid.fullOf["/grid/thumb/3-2x.jpg"] = "/grid/big/3.jpg";
    // Photos 4 to 6 link to photo pages instead. Each photo page shows the logo, the full picture
    // and, up to photo 5, a link to the next page through that page's thumbnail.
    for (int n = 4; n <= 6; ++n) {
        const std::string number = std::to_string(n);
        index += "<a href=\"photo/" + number + ".html\"><img src=\"thumb/" + number +
                 ".jpg\" alt=\"photo " + number + "\"></a>\n";
        grid.fullOf["/grid/thumb/" + number + ".jpg"] = "/grid/big/" + number + ".jpg";
        std::string photo = Head() + logo + "<main><h1>Photo " + number +
                            "</h1><img src=\"../big/" + number + ".jpg\" alt=\"photo\"></main>";
        if (n < 6) {
            const std::string next = std::to_string(n + 1);
            photo += "<aside><a href=\"" + next + ".html\"><img src=\"../thumb/" + next +
                     ".jpg\" alt=\"next photo\"></a></aside>";
        }
        site.pages["/grid/photo/" + number + ".html"] = photo + "</body></html>";
    }
    site.pages["/grid/index.html"] = index + "</body></html>";
    site.start = "/grid/index.html";
    for (int n = 1; n <= 6; ++n) {
        grid.fullSize.insert("/grid/big/" + std::to_string(n) + ".jpg");
    }
    // Every thumbnail in fullOf and every full-size picture is recorded, so every image the grid
    // names is a recorded picture except the logo.
    for (const auto& [thumbnail, full] : grid.fullOf) {
        site.pictures.insert(thumbnail);
    }
    site.pictures.insert(grid.fullSize.begin(), grid.fullSize.end());
    return grid;
}

}  // namespace korvel::test
