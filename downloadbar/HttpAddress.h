#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::downloadbar {

// A file address split for the request: where to connect and what to ask.
struct HttpAddress {
    bool tls = false;  // "https://": TLS with a verified peer
    std::string host;  // name or address to connect to (no brackets)
    std::uint16_t port = 80;
    std::string authority;  // "host:port", as the Host header and proxy request line write it
    std::string path;       // the text after the first "/", without it
    // The address's own credentials ("user:password@"), percent escapes
    // decoded; they belong to this server only.
    std::string user;
    std::string password;
    bool hasUserInfo = false;

    bool operator==(const HttpAddress&) const = default;
};

// Splits "http://host[:port]/path" (the scheme may be left out, letter case
// does not matter). A port written in the address wins; otherwise https
// uses 443 and http `serverPort`. Nothing is returned, and `error` says
// why, for an empty host, a bad port, another scheme or control characters
// (which could smuggle extra lines into the request); messages never
// repeat the address's credentials.
std::optional<HttpAddress> ParseHttpAddress(const std::string& address, int serverPort,
                                            std::string& error);

// The address as a message may show it: without its user name and password.
std::string AddressForMessages(const std::string& address);

// The proxy host as the bar uses it: a leading "http://" and anything from
// the first "/" on are dropped.
std::string ProxyHostPart(const std::string& proxyHost);

}  // namespace korvel::downloadbar
