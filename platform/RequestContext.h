#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ConnectionShare.h"
#include "platform/CrawlPolicy.h"
#include "platform/InternetSession.h"

namespace korvel::platform {

namespace browser {
class Browser;
}

// The proxy that requests go through.
struct ProxySettings {
    ProxyMode mode = ProxyMode::Preconfigured;
    std::string host;  // for UseProxy
    int port = 80;
    std::string user;  // proxy credentials (HTTP 407)
    std::string password;

    bool operator==(const ProxySettings&) const = default;
};

// What the requests of a search carry, whatever their kind (page fetch,
// size request, download): one record, built once per search and handed
// whole to each kind's settings record, which adds only what belongs to
// that kind (a time-out, a port, a page limit). A new request option that
// every kind shares is a member here.
//
// What each kind applies:
// - the page fetch: everything; an empty agent is its own; the server
//   credentials only to credentialsOrigin (a URL's own user information
//   to that URL's server);
// - the size request: the agent when not empty (else its own), the header
//   lines, the policy and the share; the proxy (mode, host, port, and its
//   credentials on a 407) and the CA file; the server credentials only in
//   answer to a 401, only to credentialsOrigin (a link's own user
//   information to its own server);
// - the download bar: the agent when not empty (else its own), the header
//   lines, the policy (with its bounds of one picture: size, least rate,
//   resuming without validators) and the share; the proxy by its mode
//   (UseProxy: host, port and credentials; Preconfigured: http_proxy,
//   https_proxy, all_proxy and no_proxy as libcurl reads them; Direct:
//   none), or the context's proxy whenever the bar is told to go through
//   it (TDownBarSettings::HttpIsProxy); the server credentials after a 401
//   asking for Basic, only to credentialsOrigin; the program's TLS choice.
struct RequestContext {
    std::string agent;                 // User-Agent; empty: each kind's own
    std::vector<std::string> headers;  // further "Name: value" lines
    std::string userName;              // server credentials (HTTP 401)
    std::string password;
    // The server the credentials belong to (UrlOrigin of the start
    // address): they go to no other. Empty: to none.
    std::string credentialsOrigin;
    ProxySettings proxy;
    // PEM file of the certificates that verify TLS peers; empty takes the
    // program-wide choice (CaFile, else the system's store).
    std::string caFile;
    // The pace, Retry-After pauses, robots.txt rules, cookies and download
    // bandwidth that the search's requests share; none: every request as it
    // comes, without the search's cookies.
    std::shared_ptr<CrawlPolicy> policy;
    // Kept-alive connections, look-ups and TLS sessions of the search;
    // none: each request on its own.
    std::shared_ptr<ConnectionShare> share;
    // The headless browser that renders the search's pages (opt in); none:
    // pages are read as they come.
    std::shared_ptr<browser::Browser> browser;

    bool operator==(const RequestContext&) const = default;
};

}  // namespace korvel::platform
