/*
 * Turns the engine's English reason texts into codes by case-sensitive substring search in three
 * stages. The specific phrases of kPatterns are tried first, in table order, then an HTTP status
 * number, then the loose phrases that an address may also hold. The first match wins, so the order
 * of each table decides the code of a text that holds several phrases. A text that matches
 * nothing, the empty one included, gives the unknown code with status 0, and ReasonCodeName gives
 * each code its enumerator's name.
 */
#include "core/rows/ReasonCode.h"

#include <cctype>

namespace korvel::core {

namespace {

// The engine's words and their codes, the most telling first: "status" is
// looked for after the specific failures that also carry one.
struct Pattern {
    // Matched as it stands, letter case included, so a wording in another case needs its own
    // entry, as "timed out" and "Timeout" have.
    std::string_view words;
    ReasonCode code;
};
// Order example: "the server sent nothing for 30 seconds" meets "sent nothing for" first and is
// noAnswer, while "the server sent 100 bytes in 60 seconds" falls through to "the server sent "
// and is tooSlow.
constexpr Pattern kPatterns[] = {
    {"was stopped", ReasonCode::stopped},
    {": stopped", ReasonCode::stopped},
    {"Invalid Url", ReasonCode::invalidUrl},
    {"no URL specified", ReasonCode::invalidUrl},
    {"unknown file type", ReasonCode::unknownType},
    {"no file type given", ReasonCode::noType},
    {"no usable file name", ReasonCode::noFileName},
    {"is not a number", ReasonCode::sizeNotNumber},
    {"below the least width and height", ReasonCode::tooFewPixels},
    {"robots.txt", ReasonCode::robotsDenied},
    {"passes the size limit", ReasonCode::tooLarge},
    {"cannot send the file from byte", ReasonCode::resumeRefused},
    {"does not resume downloads", ReasonCode::resumeRefused},
    {"sent the file from byte", ReasonCode::resumeRefused},
    {"does not send the file from its start", ReasonCode::resumeRefused},
    {"local file holds", ReasonCode::resumeRefused},
    {"transfer coding", ReasonCode::unsupportedCoding},
    {"sent the file in the", ReasonCode::unsupportedCoding},
    {"sends the file", ReasonCode::unsupportedCoding},
    {"an HTML page", ReasonCode::notPicture},
    {"file on the server is empty", ReasonCode::notPicture},
    {"sent an empty file", ReasonCode::notPicture},
    {"closed the connection without an answer", ReasonCode::noAnswer},
    {"sent nothing for", ReasonCode::noAnswer},
    {"timed out", ReasonCode::noAnswer},
    {"Timeout", ReasonCode::noAnswer},
    {"no response", ReasonCode::noAnswer},
    {"no answer", ReasonCode::noAnswer},
    {"the connection was reset", ReasonCode::cutShort},
    {"the connection was cut after", ReasonCode::cutShort},
    {"certificate not trusted", ReasonCode::badCertificate},
    {"too many redirects", ReasonCode::tooManyRedirects},
    {"connection refused", ReasonCode::noConnection},
    {"host name not found", ReasonCode::noConnection},
    {"closed the connection after", ReasonCode::cutShort},
    {"data ended after", ReasonCode::cutShort},
    {"ended after", ReasonCode::cutShort},
    {"the server sent ", ReasonCode::tooSlow},  // "... N bytes in M seconds"
    {"job file", ReasonCode::jobFile},
    {"the job ", ReasonCode::jobFile},
    {"cannot make the folder", ReasonCode::fileError},
    {"cannot cut", ReasonCode::fileError},
    {"cannot open", ReasonCode::fileError},
    {"cannot write", ReasonCode::fileError},
    {"cannot create", ReasonCode::fileError},
    {"unable to create file", ReasonCode::fileError},
};

// Words that an address may hold as well: looked for after the status.
constexpr Pattern kLoosePatterns[] = {
    {"Could not resolve", ReasonCode::noConnection},
    {"Couldn't resolve", ReasonCode::noConnection},
    {"Could not connect", ReasonCode::noConnection},
    {"Couldn't connect", ReasonCode::noConnection},
    {"Connection refused", ReasonCode::noConnection},
    {"SSL", ReasonCode::noConnection},
    {"certificate", ReasonCode::noConnection},
    {"Failed to connect", ReasonCode::noConnection},
    {"proxy \"", ReasonCode::noConnection},
    {"failed", ReasonCode::downloadFailed},
};

// The number after "status " or "HTTP status ", 0 when none.
int StatusAfter(std::string_view text) {
    // Only the first "status " is read: in "status unknown, status 500" no digit follows it, so
    // the result is 0.
    const std::size_t at = text.find("status ");
    if (at == std::string_view::npos) {
        return 0;
    }
    int status = 0;
    std::size_t digits = 0;
    // At most three digits are read, starting right after the seven characters of "status "; a
    // fourth digit is not looked at.
    for (std::size_t i = at + 7; i < text.size() && digits < 3; ++i, ++digits) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            break;
        }
        status = status * 10 + (text[i] - '0');
    }
    // Only three digits worth 100 or more count: "HTTP status 404" gives 404, while "status 99"
    // (two digits) and "status 042" (42) give 0.
    return digits == 3 && status >= 100 ? status : 0;
}

}  // namespace

Reason ClassifyReason(std::string_view text) {
    for (const Pattern& pattern : kPatterns) {
        if (text.find(pattern.words) != std::string_view::npos) {
            return {pattern.code, 0};
        }
    }
    // Tried after kPatterns, so a specific failure whose text also carries a status keeps its own
    // code.
    if (const int status = StatusAfter(text); status != 0) {
        return {ReasonCode::httpStatus, status};
    }
    // Tried after the status, so a text holding both a status and "failed" is httpStatus with its
    // number, not downloadFailed; "failed" comes last as the widest word.
    for (const Pattern& pattern : kLoosePatterns) {
        if (text.find(pattern.words) != std::string_view::npos) {
            return {pattern.code, 0};
        }
    }
    // Nothing matched: the default Reason, unknown with status 0.
    return {};
}

const char* ReasonCodeName(ReasonCode code) {
    switch (code) {
        case ReasonCode::unknown:
            return "unknown";
        case ReasonCode::stopped:
            return "stopped";
        case ReasonCode::httpStatus:
            return "httpStatus";
        case ReasonCode::noConnection:
            return "noConnection";
        case ReasonCode::badCertificate:
            return "badCertificate";
        case ReasonCode::tooManyRedirects:
            return "tooManyRedirects";
        case ReasonCode::noAnswer:
            return "noAnswer";
        case ReasonCode::cutShort:
            return "cutShort";
        case ReasonCode::tooSlow:
            return "tooSlow";
        case ReasonCode::tooLarge:
            return "tooLarge";
        case ReasonCode::robotsDenied:
            return "robotsDenied";
        case ReasonCode::notPicture:
            return "notPicture";
        case ReasonCode::resumeRefused:
            return "resumeRefused";
        case ReasonCode::unsupportedCoding:
            return "unsupportedCoding";
        case ReasonCode::jobFile:
            return "jobFile";
        case ReasonCode::fileError:
            return "fileError";
        case ReasonCode::noFileName:
            return "noFileName";
        case ReasonCode::sizeNotNumber:
            return "sizeNotNumber";
        case ReasonCode::downloadFailed:
            return "downloadFailed";
        case ReasonCode::invalidUrl:
            return "invalidUrl";
        case ReasonCode::notWebAddress:
            return "notWebAddress";
        case ReasonCode::unknownType:
            return "unknownType";
        case ReasonCode::noType:
            return "noType";
        case ReasonCode::startPageFailed:
            return "startPageFailed";
        case ReasonCode::tooFewPixels:
            return "tooFewPixels";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it reads
    // as "unknown".
    return "unknown";
}

}  // namespace korvel::core
