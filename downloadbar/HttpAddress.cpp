/*
 * Parses an http or https address into an `HttpAddress`: scheme, credentials, host, port,
 * authority and request path. It refuses control characters, other schemes, an empty host and bad
 * ports. Every error message quotes the address through `WithoutUserInfo`, so no password reaches
 * a message. `AddressForMessages` exposes that stripping, and `ProxyHostPart` reduces a proxy
 * setting to its host and port.
 */
#include "downloadbar/HttpAddress.h"

#include <algorithm>
#include <charconv>

#include "platform/AsciiText.h"

namespace korvel::downloadbar {

namespace {

// Decimal 1 to 65535 with nothing after: "0", "65536" and "80a" are refused.
std::optional<std::uint16_t> ParsePort(const std::string& text) {
    unsigned value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (code != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The address as a message may quote it: without a user name and password.
std::string WithoutUserInfo(std::string address) {
    const std::size_t scheme = address.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::size_t at = address.rfind('@', end == 0 ? 0 : end - 1);
    // `at >= start` keeps an '@' in the scheme part from counting.
    if (at != std::string::npos && at >= start && at < end) {
        address.erase(start, at + 1 - start);
    }
    return address;
}

// "%3A" and the like as the bytes they stand for; a "%" without two hex
// digits stays as it is.
std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // Needs two characters after '%' that both parse as hex (either case): "%41" gives 'A',
        // while "%4" at the end and "%2G" stay as written.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                text.data() + i + 3) {
            decoded += static_cast<char>(value);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace

std::string AddressForMessages(const std::string& address) {
    return WithoutUserInfo(address);
}

std::optional<HttpAddress> ParseHttpAddress(const std::string& address, int serverPort,
                                            std::string& error) {
    std::string rest(platform::TrimBlanks(address));
    HttpAddress result;
    // Control characters are refused before anything else is read.
    if (std::any_of(rest.begin(), rest.end(),
                    [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7F; })) {
        error = "the address \"" + WithoutUserInfo(rest) + "\" contains control characters";
        return std::nullopt;
    }
    // Either scheme matches in any case; an address with no scheme is taken as plain http.
    if (platform::AsciiStartsWithFolded(rest, "http://")) {
        rest.erase(0, 7);
    } else if (platform::AsciiStartsWithFolded(rest, "https://")) {
        rest.erase(0, 8);
        result.tls = true;
    }
    const std::size_t slash = rest.find('/');
    std::string hostPart = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // Any other scheme ("ftp://...") is not for this path.
    if (const std::size_t scheme = rest.find("://");
        scheme != std::string::npos && scheme < slash) {
        error = "\"" + WithoutUserInfo(address) + "\" is not an http or https address";
        return std::nullopt;
    }

    // Credentials in the address go to this server only, after it asks.
    if (const std::size_t at = hostPart.rfind('@'); at != std::string::npos) {
        const std::string userInfo = hostPart.substr(0, at);
        const std::size_t colon = userInfo.find(':');
        result.user = PercentDecoded(userInfo.substr(0, colon));
        result.password =
            colon == std::string::npos ? "" : PercentDecoded(userInfo.substr(colon + 1));
        result.hasUserInfo = true;
        hostPart.erase(0, at + 1);
    }

    std::string portText;
    // "[::1]:8080" gives host "::1" and port "8080"; anything but ':' after ']' is refused.
    if (!hostPart.empty() && hostPart.front() == '[') {
        const std::size_t close = hostPart.find(']');
        if (close == std::string::npos ||
            (close + 1 < hostPart.size() && hostPart[close + 1] != ':')) {
            error = "the host of \"" + WithoutUserInfo(address) + "\" is malformed";
            return std::nullopt;
        }
        result.host = hostPart.substr(1, close - 1);
        portText = close + 1 < hostPart.size() ? hostPart.substr(close + 2) : "";
    } else {
        // The last colon separates the port; a host without a colon keeps all of `hostPart`.
        const std::size_t colon = hostPart.rfind(':');
        result.host = hostPart.substr(0, colon);
        portText = colon == std::string::npos ? "" : hostPart.substr(colon + 1);
    }
    if (result.host.empty()) {
        error = "the address \"" + WithoutUserInfo(address) + "\" names no host";
        return std::nullopt;
    }
    if (!portText.empty()) {
        const auto port = ParsePort(portText);
        if (!port) {
            error = "the port \"" + portText + "\" of \"" + WithoutUserInfo(address) +
                    "\" is not valid";
            return std::nullopt;
        }
        result.port = *port;
    } else if (result.tls) {
        result.port = 443;
    } else if (serverPort <= 0 || serverPort > 65535) {
        error = "the server port " + std::to_string(serverPort) + " is not valid";
        return std::nullopt;
    } else {
        result.port = static_cast<std::uint16_t>(serverPort);
    }
    // A host holding ':' is IPv6 and is bracketed again: "[::1]:443".
    const bool ipv6 = result.host.find(':') != std::string::npos;
    result.authority =
        (ipv6 ? "[" + result.host + "]" : result.host) + ":" + std::to_string(result.port);
    // A blank would end the request target early; send it escaped.
    for (char c : path) {
        result.path += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    return result;
}

std::string ProxyHostPart(const std::string& proxyHost) {
    std::string host(platform::TrimBlanks(proxyHost));
    if (platform::AsciiStartsWithFolded(host, "http://")) {
        host.erase(0, 7);
    }
    return host.substr(0, host.find('/'));
}

}  // namespace korvel::downloadbar
