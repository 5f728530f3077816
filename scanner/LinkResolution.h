#pragma once

#include <string>

#include "scanner/CrackUrl.h"
#include "scanner/PageHead.h"
#include "scanner/QuickSortStringList.h"

namespace korvel::scanner {

// Longest absolute URL that link resolution yields; a longer result counts
// as a failed combination.
inline constexpr std::size_t MaxResolvedUrlLength = 1023;

// A found value made absolute, with the type known before classification:
// "mail" for a mailto link, else "0" (to be classified).
struct TResolvedLink {
    std::string Url;  // empty when the value is no usable link
    std::string PresetType = "0";
};

// A link's type ("htm", "mail", a file-table extension or "0") and the
// lower-cased scheme of its URL ("http" when it names none).
struct TLinkClass {
    std::string Type = "0";
    std::string Scheme = "http";
};

// The page's scheme, host and port (left out when it is the scheme's
// default): "http://host:8080".
std::string LinkOrigin(const TCrackUrl& Page);

// The base that relative values are combined with: the page's scheme, host,
// port (left out when it is the scheme's default) and directory.
std::string LinkBase(const TCrackUrl& Page);

// Combines a value with a base URL the way a browser follows a reference;
// empty when libcurl cannot combine them or the result exceeds
// MaxResolvedUrlLength.
std::string CombineUrl(const std::string& Base, const std::string& Value);

// Makes a found value absolute: mailto values give the address (without any
// "?" part), script values give nothing, an empty value or one that is only
// a "#" part (the page itself) gives nothing, http(s) values stay as
// written, a value that is only a query takes the page's path, and others
// are combined with the page's directory; a "#" part is cut, and the
// address's escapes are written one way (NormalizeUrlEscapes).
TResolvedLink ResolveLink(const TCrackUrl& Page, const std::string& Value);

// Types an absolute URL: a query makes a page, as does an extension that is
// not in the file-type table or a last segment without one; "jpeg" is given
// as "jpg" and "mpeg" as "mpg"; a non-http URL without a query is "0".
TLinkClass ClassifyLink(const std::string& Url);

// True when the lower-cased URL contains one of the non-empty keywords.
bool ContainsKeyword(const TQuickSortStringList& Keywords, const std::string& Url);

// The page that a meta refresh tag (http-equiv refresh, content holding an
// upper-case "URL") points to, made absolute against the page; empty when
// the tag is no refresh or names no target.
std::string MetaRefreshTarget(const THeadTag& Tag, const TCrackUrl& Page);

}  // namespace korvel::scanner
