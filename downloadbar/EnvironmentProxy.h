#pragma once

#include <optional>
#include <string>

#include "downloadbar/HttpAddress.h"
#include "platform/RequestContext.h"

namespace korvel::downloadbar {

// The proxy that the environment sets for a download, read as libcurl
// reads it for the page fetches, so that a search's requests all take the
// same way: http_proxy (lower case only) for http, https_proxy or
// HTTPS_PROXY for https, else all_proxy or ALL_PROXY; none when no_proxy
// (or NO_PROXY) names the host or "*". A proxy written without a port is
// at 1080, libcurl's default.
struct EnvironmentProxy {
    std::optional<platform::ProxySettings> proxy;  // none: straight to the server
    std::string error;  // not empty: the variable names no proxy the bar can use
};
EnvironmentProxy ProxyFromEnvironment(const HttpAddress& target);

// True when the no_proxy list `list` names `host`: "*", the host itself,
// or a domain the host is in ("example.com" and ".example.com" both take
// "a.example.com").
bool NoProxyNames(const std::string& list, const std::string& host);

}  // namespace korvel::downloadbar
