#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConnectionShare.h"
#include "platform/CrawlPolicy.h"

namespace korvel::downloadbar {

// How a download bar reaches the server: one record, read by the bar's
// properties and handed whole to every bar that downloads alike (the bars
// of a parallel pass). A new option is a member here and a line where
// TDownBar starts a transfer.
struct TDownBarSettings {
    int HttpServerPort = 80;
    bool HttpIsProxy = false;
    std::string HttpProxyHost;
    int HttpProxyPort = 8080;
    std::string HttpProxyUserName;
    std::string HttpProxyPassWord;
    // How long a download waits for the next byte before it fails.
    std::chrono::milliseconds ReadTimeout{60000};
    // The User-Agent of the bar's requests; empty: the bar's own.
    std::string UserAgent;
    // Further "Name: value" lines sent with both requests.
    std::vector<std::string> ExtraHeaders;
    // The search's pace per host, Retry-After pauses, robots.txt rules,
    // cookies and download bandwidth; none: requests as they come.
    std::shared_ptr<platform::CrawlPolicy> Policy;
    // Look-ups and TLS sessions shared with the search's other requests
    // (the bar's connections are its own); none: each download alone.
    std::shared_ptr<platform::ConnectionShare> Share;
    // An HTML answer (text/html) for an address that names no page, such as
    // an error page served for a picture, fails the download.
    bool RefuseHtmlAnswers = true;

    bool operator==(const TDownBarSettings&) const = default;
};

}  // namespace korvel::downloadbar
