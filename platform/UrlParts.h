#pragma once

#include <string>
#include <string_view>

namespace korvel::platform {

// The parts of a URL that the crawl's rules look at, taken apart at its
// separators: "://", then the first of "/?#". Found links may be odd
// (no scheme, spaces, an empty host), so nothing is refused or normalised
// beyond the case of the scheme and the host.
struct UrlParts {
    std::string scheme;     // lower case; "" when the URL has no "://"
    std::string authority;  // host[:port], lower case, no user information
    std::string host;       // the authority without its port and brackets
    std::string path;       // from the first "/" up to "?" or "#"; "" when none
    std::string query;      // after "?" up to "#", without the "?"
    bool hasQuery = false;  // a "?" came, even with nothing after it
};
UrlParts SplitUrl(std::string_view url);

// The server a URL names, as the per-host rules key it ("127.0.0.1:8080",
// "[::1]:80", "example.com").
std::string UrlAuthority(std::string_view url);

// The origin that credentials and other per-server rules bind to:
// "scheme://host:port", the port written out (80 for http, 443 for https),
// lower case; "" for a URL without a scheme or host.
std::string UrlOrigin(std::string_view url);

// True when credentials bound to `credentialsOrigin` (a UrlOrigin, "" for
// none) may go to `url`: it is that very server, so that no other server,
// also none a redirect leads to, learns the password.
bool CredentialsGoTo(std::string_view url, std::string_view credentialsOrigin);

// The absolute address that `reference` (a Location, relative or not) names
// when read against the absolute `base`, as RFC 3986 resolves it and as
// libcurl follows a redirect: spaces and bytes beyond ASCII are escaped, a
// relative reference keeps the base's server (with its user information).
// "" when the two make no address.
std::string ResolveUrl(std::string_view base, std::string_view reference);

// Where the query or fragment of `reference` starts when the path before it
// ends in a "./" or "../" segment ("./?page=2" gives 2), else npos. libcurl
// 7.88 drops that segment's slash when a query or fragment follows (it
// resolves "./?page=2" against /a/b/ to /a/b?page=2, a browser to
// /a/b/?page=2), so such a reference is resolved without its query, which
// is put back after.
std::size_t DotSegmentQueryStart(std::string_view reference);

// A host as it stands in a URL or peer name: an IPv6 address in brackets.
std::string BracketedHost(std::string_view host);

}  // namespace korvel::platform
