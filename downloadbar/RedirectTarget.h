#pragma once

#include <optional>
#include <string>

namespace korvel::downloadbar {

// The statuses whose Location the bar follows: 301, 302, 303, 307, 308.
// The bar asks only with HEAD and GET, so each is asked again as it was.
bool IsFollowedRedirect(int status);

// The address a Location leads to, resolved against `base` (the address
// that answered, as RFC 3986 resolves a reference: "../b.jpg", "/b.jpg",
// "//host/b.jpg" and whole addresses alike). User information and the
// fragment are left out: the user's credentials are never taken from a
// server, and a fragment is no part of a request. Nothing, with `error`
// saying why, when the result is no http or https address.
std::optional<std::string> ResolveRedirect(const std::string& base, const std::string& location,
                                           std::string& error);

}  // namespace korvel::downloadbar
