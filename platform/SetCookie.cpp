/*
 * Turns one Set-Cookie header value into a CookieRecord for the request URL. It splits off the
 * name=value pair, walks the semicolon-separated attributes, then settles the domain, path and
 * expiry from what it found. The request host comes from SplitUrl. A Domain attribute must pass
 * DomainCovers, which refuses single-label domains and subdomain matching for addresses. Without a
 * Path attribute, the path comes from DefaultPath of the request path. A valid Max-Age, capped at
 * 400 days, beats Expires, and an expiry already past is stored as 1 rather than dropped.
 */
#include "platform/SetCookie.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "platform/AsciiText.h"
#include "platform/UrlParts.h"

namespace korvel::platform {

namespace {

// An address of digits and dots, or an IPv6 address: only the host itself
// may set cookies for it.
bool IsAddress(const std::string& host) {
    return host.find(':') != std::string::npos ||
           host.find_first_not_of("0123456789.") == std::string::npos;
}

// Without a public-suffix list, a domain of one label ("com") is refused
// for any other host: it would carry the cookie to every site under it.
bool DomainCovers(const std::string& domain, const std::string& host) {
    if (host == domain) {
        return true;
    }
    return !IsAddress(host) && domain.find('.') != std::string::npos &&
           host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 5.1.4: the request path up to its last "/", "/" when that is all.
std::string DefaultPath(const std::string& path) {
    // A missing path, or one not starting with "/", falls back to the root.
    if (path.empty() || path.front() != '/') {
        return "/";
    }
    const std::size_t last = path.rfind('/');
    // For "/a/b/c" the last slash is at index 4, giving "/a/b"; for "/index.html" it is at index
    // 0, giving "/".
    return last == 0 ? "/" : path.substr(0, last);
}

}  // namespace

std::optional<CookieRecord> ParseSetCookie(std::string_view value, std::string_view url,
                                           std::time_t now) {
    const UrlParts target = SplitUrl(url);
    // A URL without a host gives no cookie, since there is nothing to scope it to.
    if (target.host.empty()) {
        return std::nullopt;
    }
    // The pair is the text before the first ';', or the whole value when there are no attributes.
    const std::string_view pair = value.substr(0, value.find(';'));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    CookieRecord cookie;
    cookie.name = std::string(TrimBlanks(pair.substr(0, equals)));
    cookie.value = std::string(TrimBlanks(pair.substr(equals + 1)));
    // An empty name, or a tab, CR or LF in the name or value, rejects the whole cookie.
    if (cookie.name.empty() || cookie.name.find_first_of("\t\r\n") != std::string::npos ||
        cookie.value.find_first_of("\t\r\n") != std::string::npos) {
        return std::nullopt;
    }
    std::string domain;
    std::optional<std::int64_t> maxAge;
    std::optional<std::int64_t> expires;
    bool pathGiven = false;
    const std::size_t first = value.find(';');
    // With no ';' the attribute loop below does not run at all.
    std::string_view rest =
        first == std::string_view::npos ? std::string_view() : value.substr(first + 1);
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view attribute = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::size_t is = attribute.find('=');
        // Keys are compared case-insensitively, and an attribute without '=' gets empty text, so
        // flags such as Secure or HttpOnly match by key alone.
        const std::string key = AsciiLowerCase(TrimBlanks(attribute.substr(0, is)));
        const std::string_view text = is == std::string_view::npos
                                          ? std::string_view()
                                          : TrimBlanks(attribute.substr(is + 1));
        if (key == "domain" && !text.empty()) {
            // A leading dot is dropped, so ".Example.org" becomes "example.org"; a later Domain
            // attribute overwrites an earlier one, and an empty one is ignored.
            domain = AsciiLowerCase(text.front() == '.' ? text.substr(1) : text);
        } else if (key == "path" && !text.empty() && text.front() == '/') {
            cookie.path = std::string(text);
            pathGiven = true;
        } else if (key == "max-age") {
            std::int64_t seconds = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), seconds);
            // The whole text must be a number: "60s" and overflowing values are ignored, while
            // from_chars accepts "-1", which later counts as already expired.
            if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
                maxAge = seconds;
            }
        } else if (key == "expires") {
            const std::string date(text);
            const std::time_t when = curl_getdate(date.c_str(), nullptr);
            // curl_getdate returns -1 for a date it cannot read; such an Expires is ignored.
            if (when != -1) {
                expires = when;
            }
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "httponly") {
            cookie.httpOnly = true;
        }
    }
    if (domain.empty()) {
        // Without Domain the cookie is bound to the exact request host, and includeSubdomains is
        // not set here.
        cookie.domain = target.host;
    } else if (DomainCovers(domain, target.host)) {
        cookie.domain = domain;
        // An address host reaches this branch only when Domain equals it exactly, and then the
        // cookie is not widened to subdomains.
        cookie.includeSubdomains = !IsAddress(target.host);
    } else {
        // A Domain that does not cover the request host rejects the cookie entirely.
        return std::nullopt;
    }
    if (!pathGiven) {
        cookie.path = DefaultPath(target.path);
    }
    // An expiry at or before the epoch would read as "until the session ends".
    if (maxAge) {
        // 400 days is 34,560,000 seconds.
        constexpr std::int64_t kLongest = std::int64_t{400} * 24 * 3600;  // as browsers cap it
        // With now = 1,000,000, Max-Age 60 gives 1,000,060; Max-Age 1,000,000,000 gives now +
        // 34,560,000; Max-Age 0 or -5 gives 1.
        cookie.expires =
            *maxAge <= 0 ? 1 : static_cast<std::int64_t>(now) + std::min(*maxAge, kLongest);
    } else if (expires) {
        // Expires is consulted only when no valid Max-Age was given.
        cookie.expires = *expires <= 0 ? 1 : *expires;
    }
    return cookie;
}

}  // namespace korvel::platform
