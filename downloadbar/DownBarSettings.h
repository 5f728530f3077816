#pragma once

#include <chrono>

#include "platform/RequestContext.h"

namespace korvel::downloadbar {

// How a download bar reaches the server: one record, read by the bar's
// properties and handed whole to every bar that downloads alike (the bars
// of a parallel pass) and to each download. The search's request context
// and what belongs to the bar alone. A new bar option is a member here and
// a line where HttpDownload applies it.
struct TDownBarSettings {
    // Of the context the bar applies the agent (when not empty, else its
    // own), the header lines, the policy (pace, Retry-After pauses,
    // robots.txt, cookies, download bandwidth, the bounds of one picture),
    // the share (look-ups and TLS sessions; its connections are its own),
    // the proxy by its mode, and the server credentials for their server.
    // Its own proxy port is 8080 and it goes straight by default.
    platform::RequestContext Context = OwnContext();
    int HttpServerPort = 80;
    // The bar goes through the context's proxy host and port when this is
    // set (HttpDownLoad's isProxy sets it with the proxy), whatever the
    // context's mode says; otherwise the mode decides.
    bool HttpIsProxy = false;
    // How long a download waits for the next byte before it fails.
    std::chrono::milliseconds ReadTimeout{60000};
    // An HTML answer (text/html) for an address that names no page, such as
    // an error page served for a picture, fails the download.
    bool RefuseHtmlAnswers = true;

    bool operator==(const TDownBarSettings&) const = default;

    // The bar's own: straight to the server, proxy port 8080.
    static platform::RequestContext OwnContext() {
        platform::RequestContext context;
        context.proxy.mode = platform::ProxyMode::Direct;
        context.proxy.port = 8080;
        return context;
    }
};

}  // namespace korvel::downloadbar
