#pragma once

#include <cstdint>
#include <string>

#include "platform/HttpRequest.h"

namespace korvel::scanner {

// What a page fetch knew when its request failed.
struct TFetchFacts {
    std::string Url;  // where it failed (after any redirect), without credentials
    platform::RequestError Error = platform::RequestError::None;
    std::string ErrorText;  // the request's own account: "Could not fetch URL: detail"
    bool HeadIn = false;    // the head of the answer had arrived
    std::int64_t BytesRead = 0;
    std::int64_t ContentLength = 0;  // as announced; 0 when none
    int TimeOutSeconds = 0;          // allowed for the whole fetch
};

// The reason shown for a failed page, naming the address:
// "URL: connection refused", "URL: certificate not trusted (...)",
// "URL: too many redirects (...)", "URL: bad Content-Length (...)",
// "URL: the connection was cut after 100 of 1000 bytes",
// "URL: timed out after 20 s (100 of 1000 bytes read)".
std::string FetchFailureText(const TFetchFacts& Facts);

// "URL: what" for the failures the fetch itself finds.
std::string FetchFailureText(const std::string& Url, const std::string& What);

}  // namespace korvel::scanner
