/*
 * Builds the text of the bar's HEAD and GET requests: a request line, the request's own lines,
 * then the lines both share, ending in the empty line that closes the head. RequestStart writes
 * either the origin form or, through a proxy, the absolute form with the proxy's Basic
 * credentials. RequestEnd adds the encoding, authorization, context header, cookie, Host and
 * keep-alive lines. The server's Basic line is derived from the proxy's, so both encode alike.
 */
#include "downloadbar/HttpRequest.h"

#include <string_view>

#include "platform/Base64.h"

namespace korvel::downloadbar {

namespace {

constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";

// The request line and, through a proxy, the credentials line.
std::string RequestStart(const std::string& method, const HttpAddress& target,
                         const RequestRoute& route) {
    // Straight to the server, only the path goes in the request line: a path "a/b.jpg" gives "GET
    // /a/b.jpg HTTP/1.1".
    if (!route.viaProxy) {
        return method + " /" + target.path + " HTTP/1.1\r\n";
    }
    std::string start =
        method + " Http://" + target.authority + "/" + target.path + " Http/1.0\r\n";
    // An empty proxy user name sends no credentials line at all.
    if (!route.proxy.user.empty()) {
        start += ProxyAuthorizationLine(route.proxy.user, route.proxy.password);
    }
    return start;
}

std::string UserAgentLine(const platform::RequestContext& context) {
    return "User-Agent: " + (context.agent.empty() ? std::string(kBarAgent) : context.agent) +
           "\r\n";
}

std::string RequestEnd(const HttpAddress& target, const RequestRoute& route,
                       const platform::RequestContext& context, const std::string& cookie,
                       const std::string& authorization) {
    // The file's own bytes: a coded body would be stored as it came.
    std::string lines = "Accept-Encoding: identity\r\n" + authorization;
    // Each context line is sent exactly as given, with only its line break added.
    for (const std::string& header : context.headers) {
        lines += header + "\r\n";
    }
    if (!cookie.empty()) {
        lines += "Cookie: " + cookie + "\r\n";
    }
    // Through a proxy the keep-alive wish goes in Proxy-Connection in place of Connection; the
    // final empty line ends the head.
    return lines + "Host: " + target.authority + "\r\n" +
           (route.viaProxy ? "Proxy-Connection: Keep-Alive\r\n" : "Connection: Keep-Alive\r\n") +
           "\r\n";
}

}  // namespace

std::string ProxyAuthorizationLine(const std::string& user, const std::string& password) {
    // Long credentials come back from the MIME encoder in several lines; a
    // header value must stay on one line, so the breaks are left out.
    std::string encoded;
    for (char c : platform::EncodeBase64Mime(user + ":" + password)) {
        if (c != '\r' && c != '\n') {
            encoded += c;
        }
    }
    return "Proxy-Authorization: Basic " + encoded + "\r\n";
}

std::string AuthorizationLine(const std::string& user, const std::string& password) {
    // The same encoding as the proxy's line, for the server.
    return ProxyAuthorizationLine(user, password).substr(std::string_view("Proxy-").size());
}

std::string BuildHeadRequest(const HttpAddress& target, const RequestRoute& route,
                             const platform::RequestContext& context, const std::string& cookie,
                             const std::string& authorization) {
    return RequestStart("HEAD", target, route) + "Pragma: no-cache\r\n" +
           "Cache-Control: no-cache\r\n" + UserAgentLine(context) +
           RequestEnd(target, route, context, cookie, authorization);
}

std::string BuildGetRequest(const HttpAddress& target, const RequestRoute& route,
                            std::int64_t offset, const std::string& ifRange,
                            const platform::RequestContext& context, const std::string& cookie,
                            const std::string& authorization) {
    // The range is always sent, so an offset of 0 asks for "bytes=0-", the whole file; If-Range
    // appears only when a validator is given.
    return RequestStart("GET", target, route) + kAccept + UserAgentLine(context) +
           "RANGE: bytes=" + std::to_string(offset) + "-\r\n" +
           (ifRange.empty() ? "" : "If-Range: " + ifRange + "\r\n") +
           RequestEnd(target, route, context, cookie, authorization);
}

}  // namespace korvel::downloadbar
