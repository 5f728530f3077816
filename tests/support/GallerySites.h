#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ScriptedServer.h"

namespace korvel::test {

// A small gallery served from memory: its pages by request target (query
// included) and its pictures. Every link is relative, so any server serves
// it: ScriptedServer server([&](const Request& r) { return site.Answer(r); }).
struct GallerySite {
    std::string start;                         // target of the first page
    std::map<std::string, std::string> pages;  // target: HTML
    std::set<std::string> pictures;            // every picture's target
    // A page as HTML, a picture as a small JPEG, anything else 404.
    Reply Answer(const Request& request) const;
};

// How a gallery page marks the link to its next page.
enum class NextMark {
    relNextOnA,     // <a rel="next">, its text no mark
    relNextOnLink,  // <link rel="next"> in the head, and no <a> at all
    textNext,       // <a>Next</a>
    textChinese,    // <a>下一页</a>
    textGuillemet,  // <a>&raquo;</a>
    ariaLabel,      // <a aria-label="Next page"> around an empty icon
    altOfImage,     // <a><img alt="next"></a>: the arrow is no thumbnail
    queryPage,      // gallery.php?page=N, its text the number
    queryP,         // index.php?p=N
    queryPaged,     // ?paged=N, as WordPress galleries write it
    pathPage,       // /page/N/
};

struct NextMarkCase {
    const char* name;
    NextMark mark;
};
// Every marking form, one row each, named for test traces.
const std::vector<NextMarkCase>& NextMarkCases();

// Eight pages of three pictures each, under "/<name>/", whose pages link
// only to the next one, marked by `mark`; no other link leads on.
GallerySite NextOnlyGallery(const NextMarkCase& mark);

// Eight pages of three pictures each at /list/list.asp?page=N, each linking
// to the next with a link that is only a query ("?page=N"), and back to the
// first page.
GallerySite QueryOnlyGallery();

// A grid of six photos at /grid/index.html: three thumbnails (a plain img,
// a <picture> with a srcset, an img with a srcset) wrapped by links to their
// full-size pictures, and three wrapped by links to photo pages whose main
// picture is the full-size one (after the site's logo, which every page
// shows, and before a link to the next photo page, whose thumbnail is no
// main picture).
struct ThumbnailGrid {
    GallerySite site;
    std::set<std::string> fullSize;             // the six full-size pictures
    std::map<std::string, std::string> fullOf;  // every thumbnail: its full-size picture
};
ThumbnailGrid ThumbnailGridSite();

}  // namespace korvel::test
