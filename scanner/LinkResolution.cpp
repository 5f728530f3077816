#include "scanner/LinkResolution.h"

#include <curl/curl.h>

#include <memory>

#include "platform/AsciiText.h"
#include "platform/UrlParts.h"
#include "scanner/FileTypes.h"
#include "scanner/HtmlText.h"
#include "scanner/UrlEscapes.h"

namespace korvel::scanner {

namespace {

struct CurlUrlFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlStringFree {
    void operator()(char* text) const { curl_free(text); }
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Cuts Text before Ch when Ch occurs after the first character.
void CutBefore(std::string& Text, char Ch) {
    const std::size_t at = Text.find(Ch);
    if (at != std::string::npos && at > 0) {
        Text.resize(at);
    }
}

bool IsDefaultPort(const std::string& scheme, int port) {
    const std::string lower = AsciiLower(scheme);
    return (port == 80 && lower != "https") || (port == 443 && lower == "https");
}

// The cracked directory is decoded; escaping again what cannot stand in a
// URL path keeps resolved links in the form the site writes them, so the
// same page is not met under two spellings.
std::string EscapePath(const std::string& Path) {
    return platform::PercentEncode(Path, [](unsigned char byte) {
        return byte <= 0x20 || byte >= 0x7f ||
               std::string_view("\"#%<>?`{}|\\^").find(static_cast<char>(byte)) !=
                   std::string_view::npos;
    });
}

}  // namespace

std::string LinkOrigin(const TCrackUrl& Page) {
    std::string origin = Page.Scheme + "://";
    // An IPv6 literal needs its brackets back to stand in a URL.
    if (Page.HostName.find(':') != std::string::npos && !StartsWith(Page.HostName, "[")) {
        origin += "[" + Page.HostName + "]";
    } else {
        origin += Page.HostName;
    }
    if (!IsDefaultPort(Page.Scheme, Page.Port)) {
        origin += ":" + std::to_string(Page.Port);
    }
    return origin;
}

std::string LinkBase(const TCrackUrl& Page) {
    return LinkOrigin(Page) + EscapePath(Page.Directory);
}

std::string CombineUrl(const std::string& Base, const std::string& Value) {
    if (const std::size_t query = platform::DotSegmentQueryStart(Value);
        query != std::string::npos) {
        const std::string combined = CombineUrl(Base, Value.substr(0, query));
        return combined.empty() ? combined : combined + Value.substr(query);
    }
    const std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
    if (!url) {
        return {};
    }
    constexpr unsigned int flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
    if (curl_url_set(url.get(), CURLUPART_URL, Base.c_str(), flags) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, Value.c_str(), flags) != CURLUE_OK) {
        return {};
    }
    char* raw = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) {
        return {};
    }
    const std::unique_ptr<char, CurlStringFree> combined(raw);
    std::string result(combined.get());
    if (result.size() > MaxResolvedUrlLength) {
        return {};
    }
    return result;
}

TResolvedLink ResolveLink(const TCrackUrl& Page, const std::string& Value) {
    TResolvedLink link;
    const std::string upper = AsciiUpper(Value);
    if (upper.find("MAILTO:") != std::string::npos) {
        link.PresetType = "mail";
        // The address is read from the eighth character on, as a value
        // starting with the scheme has it.
        link.Url = Value.size() > 7 ? Value.substr(7) : std::string{};
        CutBefore(link.Url, '?');
        return link;
    }
    if (upper.find("JAVASCRIPT") != std::string::npos) {
        return link;
    }
    if (Value.empty() || Value.front() == '#') {
        // The page itself, as a browser reads it: nothing new to follow,
        // and never its folder.
        return link;
    }
    if (StartsWith(upper, "HTTP:") || StartsWith(upper, "HTTPS:")) {
        link.Url = Value;
    } else if (Value.front() == '?') {
        // Only a query: the same page with another query (a paged gallery's
        // "?page=2"), not the page's folder.
        link.Url = CombineUrl(LinkOrigin(Page) + EscapePath(Page.UrlPath), Value);
    } else {
        link.Url = CombineUrl(LinkBase(Page), Value);
    }
    CutBefore(link.Url, '#');
    // One spelling per address: a UTF-8 name written as it is and the same
    // name escaped in small letters are one link.
    link.Url = NormalizeUrlEscapes(link.Url);
    return link;
}

TLinkClass ClassifyLink(const std::string& Url) {
    TLinkClass link;
    std::string copy = Url;
    const std::size_t separator = Url.find("://");
    if (separator != std::string::npos && separator > 0) {
        link.Scheme = AsciiLower(Url.substr(0, separator));
        // Hide the scheme's slashes, so the last "/" below is a path slash.
        copy[separator + 1] = '\\';
        copy[separator + 2] = '\\';
    }
    if (copy.find_first_of("&?") != std::string::npos) {
        link.Type = "htm";
    } else if (StartsWith(link.Scheme, "http")) {
        const std::size_t slash = copy.rfind('/');
        const std::size_t dot = copy.rfind('.');
        if (dot == std::string::npos) {
            // no dot at all: no type
        } else if (slash == std::string::npos || slash > dot) {
            link.Type = "htm";  // the dot belongs to the host or a directory
        } else if (dot + 1 < copy.size()) {
            link.Type = copy.substr(dot + 1);
        }
    }
    link.Type = AsciiLower(link.Type);
    if (link.Type != "0" && link.Type != "htm" && FindFileType(link.Type, 1, FileTypeCount) == -1) {
        link.Type = "htm";
    }
    if (link.Type == "jpeg") {
        link.Type = "jpg";
    } else if (link.Type == "mpeg") {
        link.Type = "mpg";
    }
    return link;
}

bool ContainsKeyword(const TQuickSortStringList& Keywords, const std::string& Url) {
    const std::string lower = AsciiLower(Url);
    for (int i = 0; i < Keywords.Count(); ++i) {
        const std::string& keyword = Keywords.Strings(i);
        if (!keyword.empty() && lower.find(keyword) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string MetaRefreshTarget(const THeadTag& Tag, const TCrackUrl& Page) {
    const THeadAttribute& equiv = Tag.Slots[0];
    const THeadAttribute& content = Tag.Slots[1];
    if (AsciiUpper(equiv.Name) != "HTTP-EQUIV" || AsciiUpper(equiv.Value) != "REFRESH" ||
        content.Name != "CONTENT") {
        return {};
    }
    // Case-sensitive: a quoted value keeps its case, an unquoted one was
    // upper-cased by the parse.
    const std::size_t url = content.Value.find("URL");
    if (url == std::string::npos) {
        return {};
    }
    std::string target = content.Value.substr(url + 3);
    if (target.empty() || AsciiUpper(target.substr(0, 4)) == "HTTP") {
        return target;
    }
    // A relative target is resolved against the page as a link would be,
    // so "/x.htm" and "../x.htm" land where a browser would go.
    return CombineUrl(LinkBase(Page), target);
}

}  // namespace korvel::scanner
