#pragma once

#include <string_view>

namespace korvel::scanner {

// The marks of a link to the next page of the one that holds it, as
// galleries and paged lists write them.

// True when Text, trimmed and compared without regard to ASCII case, is one
// of the words or signs a "next page" link shows: "Next", "next page",
// "下一页", "下页", "›", "»", "→", ">" and the like.
bool IsNextLabel(std::string_view Text);

// True when a rel value (a list of tokens) holds "next".
bool IsRelNext(std::string_view Rel);

// True when LinkUrl is PageUrl with its page number one higher: a query
// parameter page, p or paged (a page without one is page 1), or a path
// segment pair "/page/N" (a folder without one is page 1); everything else
// of the address is the same.
bool IsNextPageAddress(std::string_view PageUrl, std::string_view LinkUrl);

}  // namespace korvel::scanner
