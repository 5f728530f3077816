#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace korvel::scanner {

// What a page's links say of one another, read before its links are
// handled: which links lead to the next page, and which pictures a link
// wraps. Values are as the link walk hands them on (references decoded,
// cleaned by CleanLinkValue), so that they compare with its values.
struct TPageAnchors {
    // href values of a link marked as the next page: rel="next" on <a> or
    // <link>, or an <a> whose text (an image's alt text counted), title or
    // aria-label is a "next" word or sign (IsNextLabel).
    std::unordered_set<std::string> NextHrefs;
    // A picture inside an <a> (img src, srcset candidates of img and
    // source, lazy-loading sources) and the href of that <a>; a next link's
    // pictures are not among them (its arrow is no thumbnail).
    std::unordered_map<std::string, std::string> WrappedBy;
};

TPageAnchors ReadPageAnchors(std::string_view Html);

}  // namespace korvel::scanner
