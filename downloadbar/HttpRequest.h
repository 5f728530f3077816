#pragma once

#include <cstdint>
#include <string>

#include "downloadbar/HttpAddress.h"

namespace korvel::downloadbar {

// How a request reaches the server: straight, or as a plain-HTTP proxy
// request (absolute address in the request line, optional Basic proxy
// credentials). A TLS download through a proxy goes through a tunnel and
// is written as a direct request.
struct RequestRoute {
    bool viaProxy = false;
    std::string proxyUser;  // credentials are sent when the user name is not empty
    std::string proxyPassword;
};

// The bar's size request ("HEAD ...").
std::string BuildHeadRequest(const HttpAddress& target, const RequestRoute& route);
// The bar's download request, asking for the bytes from `offset` on; with
// a validator, only if the file still is that version (If-Range), else
// for the whole file.
std::string BuildGetRequest(const HttpAddress& target, const RequestRoute& route,
                            std::int64_t offset, const std::string& ifRange = "");
// "Proxy-Authorization: Basic ...\r\n" for the user and password.
std::string ProxyAuthorizationLine(const std::string& user, const std::string& password);

}  // namespace korvel::downloadbar
