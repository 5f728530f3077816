#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "downloadbar/HttpResponseHead.h"

namespace korvel::downloadbar {

// What the bar does with the answer to its GET: which bytes of the body
// belong to the file, where they go, and what the file must hold at the
// end. The GET's own announcement (Content-Range total, else
// Content-Length) decides; the HEAD length only stands in when the GET
// announces nothing.
struct BodyPlan {
    std::string failure;     // not empty: the answer is refused, for this reason
    bool complete = false;   // nothing to receive: the file already is whole
    bool restart = false;    // the body is the whole file: write it from byte 0
    bool startOver = false;  // nothing to receive: ask again for the whole file, from byte 0
    std::optional<std::int64_t> bodyLength;  // body bytes that belong to the file
    std::optional<std::int64_t> fileLength;  // what the file must hold at the end
};

struct BodyQuestion {
    std::int64_t offset = 0;                 // bytes already in the local file (the Range start)
    bool sentIfRange = false;                // the GET carried If-Range
    std::optional<std::int64_t> headLength;  // a usable HEAD length, or nothing
    bool refuseHtml = true;                  // an HTML answer for a file that is no page fails
    bool addressIsPage = false;              // the address itself names a page
    // The local file is Korvel's own for this address (its record says
    // so): one that cannot be continued is fetched again, not kept.
    bool ownFile = false;
};

BodyPlan PlanBody(const HttpResponseHead& answer, const BodyQuestion& question);

// A HEAD answer's length when it can stand in for the GET's: a 2xx status
// and a length above 0.
std::optional<std::int64_t> UsableHeadLength(const HttpResponseHead& head);

// An HTML page's media type (text/html, application/xhtml+xml): what a
// server sends as an error page in place of a picture.
bool IsHtmlMediaType(const std::string& mediaType);

// True when the address's file name is a page's (htm, html, php, ...) or
// carries no extension, so that an HTML answer may be what was asked for.
bool AddressNamesPage(const std::string& path);

}  // namespace korvel::downloadbar
