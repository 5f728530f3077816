#pragma once

#include <cstdint>
#include <string>

#include "downloadbar/HttpAddress.h"
#include "platform/RequestContext.h"

namespace korvel::downloadbar {

// How a request reaches the server: straight, or as a plain-HTTP proxy
// request (absolute address in the request line, optional Basic proxy
// credentials). A TLS download through a proxy goes through a tunnel and
// is written as a direct request.
struct RequestRoute {
    bool viaProxy = false;
    // The proxy spoken to: its credentials are sent when the user name is
    // not empty.
    platform::ProxySettings proxy;
};

// The bar's own User-Agent.
inline constexpr const char* kBarAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)";

// Both requests ask for the file's bytes as they are (Accept-Encoding:
// identity) and carry the context's agent (in place of the bar's own, when
// not empty) and header lines, `cookie` as the Cookie header value when
// not empty, and `authorization` (a whole header line, or "") as it is.

// The bar's size request ("HEAD ...").
std::string BuildHeadRequest(const HttpAddress& target, const RequestRoute& route,
                             const platform::RequestContext& context = {},
                             const std::string& cookie = "", const std::string& authorization = "");
// The bar's download request, asking for the bytes from `offset` on; with
// a validator, only if the file still is that version (If-Range), else
// for the whole file.
std::string BuildGetRequest(const HttpAddress& target, const RequestRoute& route,
                            std::int64_t offset, const std::string& ifRange = "",
                            const platform::RequestContext& context = {},
                            const std::string& cookie = "", const std::string& authorization = "");
// "Proxy-Authorization: Basic ...\r\n" for the user and password.
std::string ProxyAuthorizationLine(const std::string& user, const std::string& password);
// "Authorization: Basic ...\r\n", the server's own.
std::string AuthorizationLine(const std::string& user, const std::string& password);

}  // namespace korvel::downloadbar
