/*
 * Decides whether a link leads to the page after the one that holds it, by its shown label, its
 * rel tokens or its address. Split cuts each address into a path and a sorted list of query pairs.
 * The two are then compared in two ways: by a page, p or paged parameter, or by a "/page/N" path
 * pair. In both, everything but the number must match, and a missing number counts as 1. Labels
 * are trimmed, ASCII-folded and have their white-space runs joined before an exact lookup in
 * kNextLabels.
 */
#include "scanner/NextPageLinks.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/AsciiText.h"

namespace korvel::scanner {

namespace {

// Compared after trimming and ASCII case folding. Arrows and guillemets
// are what a pager shows when it shows no word.
constexpr std::string_view kNextLabels[] = {"next",
                                            "next page",
                                            "next >",
                                            "next >>",
                                            "next »",
                                            "next ›",
                                            "next →",
                                            "›",
                                            "»",
                                            "→",
                                            ">",
                                            ">>",
                                            "⟩",
                                            "〉",
                                            "▶",
                                            "▸",
                                            "►",
                                            "下一页",
                                            "下页",
                                            "下一頁",
                                            "下頁",
                                            "下一张",
                                            "下一張",
                                            "次へ",
                                            "次のページ",
                                            "다음",
                                            "다음 페이지",
                                            "suivant",
                                            "page suivante",
                                            "weiter",
                                            "nächste",
                                            "siguiente",
                                            "avanti",
                                            "successiva"};

// The text of a whole number of up to nine digits.
std::optional<long> PageNumber(std::string_view Text) {
    // More than nine digits is refused, so the value always fits in a long; "12a", "-3" and ""
    // give none.
    if (Text.empty() || Text.size() > 9 ||
        Text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::stol(std::string(Text));
}

// Both members are views into the URL given to Split, which must outlive the address.
struct TAddress {
    std::string_view Path;  // scheme, host and path
    std::vector<std::pair<std::string_view, std::string_view>> Query;
};

TAddress Split(std::string_view Url) {
    // The fragment never matters: "/g?page=2#top" splits like "/g?page=2".
    Url = Url.substr(0, Url.find('#'));
    TAddress address;
    const std::size_t mark = Url.find('?');
    address.Path = Url.substr(0, mark);
    if (mark == std::string_view::npos) {
        return address;
    }
    std::string_view query = Url.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Empty pairs, as "a=1&&b=2" leaves, are skipped; a pair without "=" gets an empty value.
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            address.Query.emplace_back(pair.substr(0, equals), equals == std::string_view::npos
                                                                   ? std::string_view{}
                                                                   : pair.substr(equals + 1));
        }
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    }
    // After sorting, parameter order no longer matters: "?sort=new&page=3" and "?page=3&sort=new"
    // give equal lists. The Rest lists that QueryPage fills stay sorted too, so NextByQuery can
    // compare them with ==.
    std::sort(address.Query.begin(), address.Query.end());
    return address;
}

// The page number a query names through Name, 1 without the parameter;
// none when it is there but no number. Rest receives the other parameters.
std::optional<long> QueryPage(const TAddress& Address, std::string_view Name,
                              std::vector<std::pair<std::string_view, std::string_view>>& Rest) {
    std::optional<long> number = 1;
    for (const auto& pair : Address.Query) {
        if (pair.first == Name) {
            // When the name repeats, the last pair in sorted order decides.
            number = PageNumber(pair.second);
        } else {
            Rest.push_back(pair);
        }
    }
    return number;
}

bool NextByQuery(const TAddress& Page, const TAddress& Link) {
    if (Page.Path != Link.Path) {
        return false;
    }
    // Only a name that the link carries is tried; the page may lack it and then counts as page 1,
    // so "/g?page=2" follows "/g".
    for (const std::string_view name : {"page", "p", "paged"}) {
        const bool named = std::any_of(Link.Query.begin(), Link.Query.end(),
                                       [name](const auto& pair) { return pair.first == name; });
        if (!named) {
            continue;
        }
        std::vector<std::pair<std::string_view, std::string_view>> pageRest;
        std::vector<std::pair<std::string_view, std::string_view>> linkRest;
        const auto pageNumber = QueryPage(Page, name, pageRest);
        const auto linkNumber = QueryPage(Link, name, linkRest);
        // Example: page "/g?page=2&sort=new" and link "/g?sort=new&page=3" give 2 and 3 with the
        // same rest [sort=new], so true; a value that is no number on either side fails this name.
        if (pageNumber && linkNumber && *linkNumber == *pageNumber + 1 && pageRest == linkRest) {
            return true;
        }
    }
    return false;
}

// Path without a "/page/N" pair (and without a slash at its end), and N (1
// when there is none); none when "/page/" is followed by no number.
std::optional<std::pair<std::string, long>> PathPage(std::string_view Path) {
    constexpr std::string_view kMark = "/page/";
    const std::size_t at = Path.rfind(kMark);
    std::string rest;
    long number = 1;
    if (at == std::string_view::npos || at < Path.find("://") + 3) {
        rest = std::string(Path);
    } else {
        const std::size_t digits = at + kMark.size();
        const std::size_t end = std::min(Path.find('/', digits), Path.size());
        const auto parsed = PageNumber(Path.substr(digits, end - digits));
        if (!parsed) {
            return std::nullopt;
        }
        number = *parsed;
        rest = std::string(Path.substr(0, at)) + std::string(Path.substr(end));
    }
    // Trailing slashes go, so "/blog" and "/blog/" are one folder.
    while (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    return std::make_pair(rest, number);
}

bool NextByPath(const TAddress& Page, const TAddress& Link) {
    // The link must carry its own "/page/" pair; without this check a page "/x/page/0" would take
    // the bare folder "/x" (page 1) as its next page.
    if (Page.Query != Link.Query || Link.Path.find("/page/") == std::string_view::npos) {
        return false;
    }
    const auto page = PathPage(Page.Path);
    const auto link = PathPage(Link.Path);
    return page && link && page->first == link->first && link->second == page->second + 1;
}

}  // namespace

bool IsNextLabel(std::string_view Text) {
    const std::string folded = platform::AsciiLowerCase(platform::TrimBlanks(Text));
    // Runs of white space inside ("next\n page") count as one space.
    std::string text;
    // Example: "  Next\n\t Page " becomes "next page"; a space is never written first or twice in
    // a row. Folding touches only ASCII, so a label with other letters matches only in the case
    // listed.
    for (const char c : folded) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (!space) {
            text.push_back(c);
        } else if (!text.empty() && text.back() != ' ') {
            text.push_back(' ');
        }
    }
    return std::find(std::begin(kNextLabels), std::end(kNextLabels), text) != std::end(kNextLabels);
}

bool IsRelNext(std::string_view Rel) {
    std::size_t at = 0;
    while (at < Rel.size()) {
        // Tokens end at any of the five white-space characters; back-to-back separators give empty
        // tokens, which never equal "next".
        const std::size_t end = std::min(Rel.find_first_of(" \t\n\r\f", at), Rel.size());
        if (platform::AsciiEqualFolded(Rel.substr(at, end - at), "next")) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

bool IsNextPageAddress(std::string_view PageUrl, std::string_view LinkUrl) {
    const TAddress page = Split(PageUrl);
    const TAddress link = Split(LinkUrl);
    // Either way of numbering is enough; the query way is tried first.
    return NextByQuery(page, link) || NextByPath(page, link);
}

}  // namespace korvel::scanner
