/*
 * Splits and rebuilds URLs. SplitUrl does a hand-written split into scheme, authority, host, path
 * and query, and UrlAuthority, UrlOrigin and CredentialsGoTo are built on it. ResolveUrl instead
 * uses libcurl's URL parser with the flags libcurl applies to a Location it follows. It treats a
 * reference ending in a dot segment before its query or fragment separately, and it upper-cases
 * percent escapes. BracketedHost restores brackets around IPv6 hosts for use inside URLs.
 */
#include "platform/UrlParts.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

#include "platform/AsciiText.h"

namespace korvel::platform {

UrlParts SplitUrl(std::string_view url) {
    UrlParts parts;
    std::size_t start = 0;
    // Without "://" the scheme stays empty and the authority is read from the start of the text.
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        parts.scheme = AsciiLowerCase(url.substr(0, scheme));
        start = scheme + 3;
    }
    const auto end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // User information is dropped up to the last '@', so "user:p@ss@host" leaves "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    parts.authority = AsciiLowerCase(authority);
    parts.host = parts.authority;
    // "[::1]:8080" gives host "::1"; otherwise a trailing ":port" is cut, so "example.org:8080"
    // gives "example.org".
    if (!parts.host.empty() && parts.host.front() == '[') {
        parts.host = parts.host.substr(1, parts.host.find(']') - 1);
    } else if (const auto colon = parts.host.rfind(':'); colon != std::string::npos) {
        parts.host.resize(colon);
    }
    if (end == std::string_view::npos) {
        return parts;
    }
    std::string_view rest = url.substr(end);
    // The fragment is dropped before path and query are split.
    rest = rest.substr(0, rest.find('#'));
    const auto question = rest.find('?');
    parts.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos) {
        parts.hasQuery = true;
        parts.query = std::string(rest.substr(question + 1));
    }
    return parts;
}

std::string UrlAuthority(std::string_view url) {
    return SplitUrl(url).authority;
}

std::string UrlOrigin(std::string_view url) {
    const UrlParts parts = SplitUrl(url);
    if (parts.scheme.empty() || parts.host.empty()) {
        return {};
    }
    std::string port;
    // The position just after the host inside the authority; for "[::1]:8080" it is 5, where ':'
    // starts port "8080".
    const std::size_t hostEnd =
        parts.authority.front() == '[' ? parts.authority.find(']') + 1 : parts.host.size();
    if (hostEnd < parts.authority.size() && parts.authority[hostEnd] == ':') {
        port = parts.authority.substr(hostEnd + 1);
    }
    if (port.empty()) {
        port = parts.scheme == "https" ? "443" : parts.scheme == "http" ? "80" : "";
    }
    return parts.scheme + "://" + BracketedHost(parts.host) + (port.empty() ? "" : ":" + port);
}

bool CredentialsGoTo(std::string_view url, std::string_view credentialsOrigin) {
    // An empty origin never matches, even for a URL that has no origin itself.
    return !credentialsOrigin.empty() && UrlOrigin(url) == credentialsOrigin;
}

std::size_t DotSegmentQueryStart(std::string_view reference) {
    const std::size_t query = reference.find_first_of("?#");
    if (query == std::string_view::npos) {
        return std::string_view::npos;
    }
    const std::string_view path = reference.substr(0, query);
    const bool dotEnded =
        path == "./" || path == "../" || path.ends_with("/./") || path.ends_with("/../");
    // "../?x" gives 3, the index of '?'; "a/b?x" and any path with a ':' give npos.
    return dotEnded && path.find(':') == std::string_view::npos ? query : std::string_view::npos;
}

std::string ResolveUrl(std::string_view base, std::string_view reference) {
    if (const std::size_t query = DotSegmentQueryStart(reference);
        query != std::string_view::npos) {
        const std::string resolved = ResolveUrl(base, reference.substr(0, query));
        // Escaped as libcurl escapes what it resolves.
        const std::string rest = PercentEncode(reference.substr(query), [](unsigned char byte) {
            return byte <= 0x20 || byte >= 0x7F;
        });
        // When the path part fails to resolve, the result stays empty rather than a bare query.
        return resolved.empty() ? resolved : resolved + rest;
    }
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, std::string(base).c_str(),
                               CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {};
    }
    // The flags libcurl gives a Location it follows.
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    // The reference is resolved against the base URL already held by the handle.
    if (curl_url_set(parts.get(), CURLUPART_URL, std::string(reference).c_str(), flags) !=
        CURLUE_OK) {
        return {};
    }
    char* text = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return {};
    }
    std::string resolved = text;
    curl_free(text);
    // libcurl writes its escapes in lower case; browsers, and RFC 3986's
    // normal form, in upper case.
    const auto upper = [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; };
    // The bound keeps two characters after each '%'; "%2f" becomes "%2F", and skipping past the
    // two hex digits keeps "%25af" from having its "af" treated as a new escape.
    for (std::size_t i = 0; i + 2 < resolved.size(); ++i) {
        if (resolved[i] == '%' && std::isxdigit(static_cast<unsigned char>(resolved[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(resolved[i + 2]))) {
            resolved[i + 1] = upper(resolved[i + 1]);
            resolved[i + 2] = upper(resolved[i + 2]);
            i += 2;
        }
    }
    return resolved;
}

std::string BracketedHost(std::string_view host) {
    // Only IPv6 hosts contain ':', so only they are bracketed.
    return host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]"
                                                    : std::string(host);
}

}  // namespace korvel::platform
