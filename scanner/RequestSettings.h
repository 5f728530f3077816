#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConnectionShare.h"
#include "platform/CrawlPolicy.h"

#include "scanner/ScanTypes.h"

namespace korvel::scanner {

// How a page fetch reaches the server: one record that the component hands
// whole to its scheduler, the scheduler to each fetch slot, and the slot to
// its fetch thread. A new request option is a member here and a line where
// THttpThread applies it (OpenSession or OpenRequest).
struct TRequestSettings {
    static constexpr const char* kDefaultAgent =
        "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)";

    std::string Agent = kDefaultAgent;  // User-Agent of every request
    std::string UserName;               // server user name (HTTP 401)
    std::string Password;               // server password (HTTP 401)
    TProxyType ProxyType = TProxyType::PROXY_DEFAULT;
    std::string ProxyAddress;  // proxy host, for PROXY_USEPROXY
    int ProxyPort = 80;
    std::string ProxyUser;      // proxy user (HTTP 407)
    std::string ProxyPassword;  // proxy password (HTTP 407)
    int TimeOut = 300;          // seconds allowed for one fetch
    // PEM file of the certificates that verify TLS peers; empty takes the
    // program-wide choice (platform::CaFile, else the system's store).
    std::string CaFile;
    // The longest page kept, in bytes: a page that announces or sends more
    // fails with that reason instead of filling the memory.
    static constexpr std::int64_t kDefaultMaxPageBytes = 32 * 1024 * 1024;
    std::int64_t MaxPageBytes = kDefaultMaxPageBytes;
    // Further "Name: value" lines sent with every request.
    std::vector<std::string> ExtraHeaders;
    // The pace, Retry-After pauses, robots.txt rules and cookies that the
    // search's requests share; none: every request as it comes, no cookies.
    std::shared_ptr<platform::CrawlPolicy> Policy;
    // Kept-alive connections, look-ups and TLS sessions shared with the
    // search's other requests; none: a connection of its own per fetch.
    std::shared_ptr<platform::ConnectionShare> Share;

    bool operator==(const TRequestSettings&) const = default;
};

}  // namespace korvel::scanner
