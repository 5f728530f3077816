#include "scanner/FetchFailure.h"

#include <array>
#include <string_view>

namespace korvel::scanner {

namespace {

// The request reports a failure in libcurl's words; these are the ones a
// user meets most, put plainly. The library's own words follow in brackets
// where they add something (which certificate check, which header value).
struct TKnownFailure {
    std::string_view Marker;  // found in the library's words
    std::string_view Plain;
    bool KeepDetail;
};

constexpr std::array<TKnownFailure, 9> kKnownFailures = {{
    {"Couldn't connect to server", "connection refused", false},
    {"Could not resolve host", "host name not found", true},
    {"SSL certificate problem", "certificate not trusted", true},
    {"no alternative certificate subject name", "certificate not trusted", true},
    {"SSL peer certificate", "certificate not trusted", true},
    {"redirects followed", "too many redirects", true},
    {"Content-Length", "bad Content-Length", true},
    {"Empty reply from server", "the server closed the connection without an answer", false},
    {"Connection reset by peer", "the connection was reset", false},
}};

// The library's words after "Could not fetch URL: ".
std::string Detail(const std::string& ErrorText) {
    constexpr std::string_view kLead = "Could not fetch ";
    if (ErrorText.rfind(kLead, 0) != 0) {
        return ErrorText;
    }
    const std::size_t colon = ErrorText.find(": ", kLead.size());
    return colon == std::string::npos ? ErrorText : ErrorText.substr(colon + 2);
}

// "100 of 1000 bytes", or "100 bytes" when no length was announced.
std::string BytesText(const TFetchFacts& Facts) {
    std::string text = std::to_string(Facts.BytesRead);
    if (Facts.ContentLength > 0) {
        text += " of " + std::to_string(Facts.ContentLength);
    }
    return text + (Facts.ContentLength == 1 || (Facts.ContentLength <= 0 && Facts.BytesRead == 1)
                       ? " byte"
                       : " bytes");
}

std::string Plainly(const TFetchFacts& Facts) {
    const std::string detail = Detail(Facts.ErrorText);
    for (const TKnownFailure& known : kKnownFailures) {
        if (detail.find(known.Marker) == std::string::npos) {
            continue;
        }
        // A reset while the body came is a cut like any other.
        if (known.Marker == "Connection reset by peer" && Facts.HeadIn) {
            break;
        }
        std::string text(known.Plain);
        return known.KeepDetail ? text + " (" + detail + ")" : text;
    }
    if (Facts.HeadIn) {
        return "the connection was cut after " + BytesText(Facts);
    }
    return detail.empty() ? "no answer" : detail;
}

}  // namespace

std::string FetchFailureText(const std::string& Url, const std::string& What) {
    return Url + ": " + What;
}

std::string FetchFailureText(const TFetchFacts& Facts) {
    switch (Facts.Error) {
        case platform::RequestError::Aborted:
            return FetchFailureText(Facts.Url, "stopped");
        case platform::RequestError::TimedOut: {
            std::string text = "timed out after " + std::to_string(Facts.TimeOutSeconds) + " s";
            if (Facts.HeadIn) {
                text += " (" + BytesText(Facts) + " read)";
            } else {
                text += " without an answer";
            }
            return FetchFailureText(Facts.Url, text);
        }
        case platform::RequestError::None:
        case platform::RequestError::Failed:
            break;
    }
    return FetchFailureText(Facts.Url, Plainly(Facts));
}

}  // namespace korvel::scanner
