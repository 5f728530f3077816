#pragma once

#include <string>
#include <string_view>

namespace korvel::core {

// What the engine's reason texts say, as codes that a front end gives in its
// own language. The engine writes its reasons as English sentences in many
// places; they are mapped here, in one place, so that the window can show
// each in the chosen language and keep the English sentence as the detail.
enum class ReasonCode {
    unknown,            // a text this mapping does not know: shown as it is
    stopped,            // the user stopped the download
    httpStatus,         // the server answered with an error status (number)
    noConnection,       // refused, unreachable, name not found, TLS
    badCertificate,     // the server's TLS certificate is not trusted
    tooManyRedirects,   // redirects without end
    noAnswer,           // the server sent nothing in time
    cutShort,           // the connection or data ended early
    tooSlow,            // slower than the least speed
    tooLarge,           // over the size limit of one picture
    robotsDenied,       // robots.txt does not allow it
    notPicture,         // an HTML page or an empty file instead of a picture
    resumeRefused,      // the server cannot go on from the partial file
    unsupportedCoding,  // a transfer or content coding that is not stored
    jobFile,            // a job file that cannot be read or written
    fileError,          // the local file or folder
    noFileName,         // the address names no usable file
    sizeNotNumber,      // the listed size is not a number
    downloadFailed,     // no reason given
    invalidUrl,         // the start address cannot be read
    notWebAddress,      // not an http(s) address
    unknownType,        // the type box names a type no file carries
    noType,             // the type box is empty
    startPageFailed,    // the start page could not be fetched
    tooFewPixels,       // narrower or lower than the least width and height
};

inline constexpr ReasonCode kAllReasonCodes[] = {
    ReasonCode::unknown,        ReasonCode::stopped,
    ReasonCode::httpStatus,     ReasonCode::noConnection,
    ReasonCode::badCertificate, ReasonCode::tooManyRedirects,
    ReasonCode::noAnswer,       ReasonCode::cutShort,
    ReasonCode::tooSlow,        ReasonCode::tooLarge,
    ReasonCode::robotsDenied,   ReasonCode::notPicture,
    ReasonCode::resumeRefused,  ReasonCode::unsupportedCoding,
    ReasonCode::jobFile,        ReasonCode::fileError,
    ReasonCode::noFileName,     ReasonCode::sizeNotNumber,
    ReasonCode::downloadFailed, ReasonCode::invalidUrl,
    ReasonCode::notWebAddress,  ReasonCode::unknownType,
    ReasonCode::noType,         ReasonCode::startPageFailed,
    ReasonCode::tooFewPixels,
};

// A reason as a code and the number it carries (the HTTP status; 0 without).
struct Reason {
    ReasonCode code = ReasonCode::unknown;
    int status = 0;
    bool operator==(const Reason&) const = default;
};

// The code of one of the engine's reason texts (a row's failure reason, a
// page's fetch error, a scanner message, the type box's problem).
Reason ClassifyReason(std::string_view text);

// "httpStatus": for logs and tests.
const char* ReasonCodeName(ReasonCode code);

}  // namespace korvel::core
