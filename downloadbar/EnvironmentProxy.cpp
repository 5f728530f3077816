/*
 * Finds the proxy the environment sets for one download target and turns it into `ProxySettings`.
 * The variable is chosen by scheme and the first non-empty name in order. A host named by
 * no_proxy, or an unset variable, gives no proxy. Only http proxies are accepted. The rest of the
 * value is parsed by `ParseHttpAddress`, so host, port and credentials follow the same rules as a
 * download address. Messages quote the value with its credentials removed.
 */
#include "downloadbar/EnvironmentProxy.h"

#include <cstdlib>

#include "platform/AsciiText.h"

namespace korvel::downloadbar {

namespace {

// The port used when the variable names none.
constexpr int kDefaultProxyPort = 1080;

// An unset variable and an empty one both read as "".
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The first of the variables that is set and not empty, with its name.
std::pair<std::string, std::string> FirstSet(std::initializer_list<const char*> names) {
    // The caller's order is the order of precedence; an empty variable falls through to the next
    // name.
    for (const char* name : names) {
        std::string value = Variable(name);
        if (!value.empty()) {
            return {name, std::move(value)};
        }
    }
    // No variable set: both name and value are empty.
    return {};
}

}  // namespace

bool NoProxyNames(const std::string& list, const std::string& host) {
    const std::string name = platform::AsciiLowerCase(host);
    std::size_t start = 0;
    // `<=` lets the entry after the last comma be read too. "a,b" yields "a" then "b". The empty
    // entry at the very end is skipped below.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string entry = platform::AsciiLowerCase(
            platform::TrimBlanks(std::string_view(list).substr(start, comma - start)));
        start = comma + 1;
        if (entry == "*") {
            return true;
        }
        // A bracketed IPv6 entry loses its brackets, to match a host parsed without them; "[]" is
        // left alone by the size test.
        if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
            entry = entry.substr(1, entry.size() - 2);
        }
        // Leading and trailing dots go, so ".example.com", "example.com." and "example.com" match
        // alike.
        while (!entry.empty() && entry.front() == '.') {
            entry.erase(0, 1);
        }
        while (!entry.empty() && entry.back() == '.') {
            entry.pop_back();
        }
        if (entry.empty()) {
            continue;
        }
        // A suffix matches only at a dot boundary: "a.example.com" matches "example.com",
        // "badexample.com" does not.
        if (name == entry || (name.size() > entry.size() &&
                              name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
                              name[name.size() - entry.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

EnvironmentProxy ProxyFromEnvironment(const HttpAddress& target) {
    EnvironmentProxy result;
    // libcurl takes no upper-case HTTP_PROXY: a CGI program's environment
    // puts a request's "Proxy:" header there.
    auto [name, value] = target.tls
                             ? FirstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                             : FirstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
    if (value.empty()) {
        return result;
    }
    // Read only once a proxy is set; either spelling is accepted.
    const std::string noProxy = FirstSet({"no_proxy", "NO_PROXY"}).second;
    if (NoProxyNames(noProxy, target.host)) {
        return result;
    }
    // Credentials are removed, so the message never shows a proxy password.
    const std::string shown = AddressForMessages(std::string(platform::TrimBlanks(value)));
    std::string rest(platform::TrimBlanks(value));
    // A value without "://" is taken as a plain host. Any scheme but http, in any case, is
    // refused.
    if (const std::size_t scheme = rest.find("://"); scheme != std::string::npos) {
        if (platform::AsciiLowerCase(rest.substr(0, scheme)) != "http") {
            result.error = "the proxy \"" + shown + "\" of " + name +
                           " is not an HTTP proxy, the only kind the download bar speaks to";
            return result;
        }
        rest.erase(0, scheme + 3);
    }
    // Its host, port and credentials read as a download address's are.
    std::string error;
    const auto proxy = ParseHttpAddress("http://" + rest.substr(0, rest.find('/')) + "/",
                                        kDefaultProxyPort, error);
    if (!proxy) {
        result.error = "the proxy \"" + shown + "\" of " + name + " is not usable: " + error;
        return result;
    }
    platform::ProxySettings settings;
    settings.mode = platform::ProxyMode::UseProxy;
    settings.host = proxy->host;
    settings.port = proxy->port;
    settings.user = proxy->user;
    settings.password = proxy->password;
    result.proxy = std::move(settings);
    return result;
}

}  // namespace korvel::downloadbar
