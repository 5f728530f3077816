/*
 * Checks that ClassifyReason turns each reason text the engine writes into its reason code, and
 * into the HTTP status number when the code is httpStatus. Every case is run through the
 * classifier, and both parts of the result are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rows/ReasonCode.h"

namespace korvel::core {

namespace {

// The engine's reasons as its download, page fetch, type box and job file
// write them; an address may hold any word, so the ones here carry words of
// other reasons ("failed", "proxy", "status") that must not decide.
TEST(ReasonCode, EachEngineReasonHasItsCode) {
    // One reason text with the code and status it must classify to.
    struct Case {
        std::string text;
        // The status is only non-zero for httpStatus cases. It is the number read from the text,
        // so "status 404" gives 404. Every other code expects 0.
        Reason expected;
    };
    // Several texts put a reason's key words inside the address, such as "status 404" in a stopped
    // download's file name. So a case passes only if the classifier weighs the wording around the
    // address, not any word it meets. Both the empty text and an unrecognised text must fall to
    // unknown.
    const std::vector<Case> cases = {
        {"GET http://h/failed.jpg: the server answered with status 404",
         {ReasonCode::httpStatus, 404}},
        {"HTTP status 503", {ReasonCode::httpStatus, 503}},
        {"GET http://h/proxy \"x\".jpg: the server answered with status 410",
         {ReasonCode::httpStatus, 410}},
        {"the download of http://h/status 404.jpg was stopped", {ReasonCode::stopped, 0}},
        {"GET http://h/a.jpg: Failed to connect to 127.0.0.1 port 9 after 0 ms: "
         "Couldn't connect to server",
         {ReasonCode::noConnection, 0}},
        {"http://nowhere.invalid/: Could not resolve host: nowhere.invalid",
         {ReasonCode::noConnection, 0}},
        {"GET http://h/a.jpg: the server sent nothing for 30000 ms", {ReasonCode::noAnswer, 0}},
        // A page fetch's reasons.
        {"http://h/: connection refused", {ReasonCode::noConnection, 0}},
        {"http://h/: host name not found (Could not resolve host: h)",
         {ReasonCode::noConnection, 0}},
        {"http://h/: certificate not trusted (SSL certificate problem)",
         {ReasonCode::badCertificate, 0}},
        {"http://h/: too many redirects", {ReasonCode::tooManyRedirects, 0}},
        {"http://h/: timed out after 30 s without an answer", {ReasonCode::noAnswer, 0}},
        {"http://h/: the server closed the connection without an answer",
         {ReasonCode::noAnswer, 0}},
        {"http://h/: the connection was cut after 100 of 1000 bytes", {ReasonCode::cutShort, 0}},
        {"http://h/: stopped", {ReasonCode::stopped, 0}},
        {"GET http://h/a.jpg: the server closed the connection after 10 of 900 bytes",
         {ReasonCode::cutShort, 0}},
        {"GET http://h/a.jpg: the server sent 10 bytes in 30 s, below the minimum rate of 100 "
         "bytes per second",
         {ReasonCode::tooSlow, 0}},
        {"GET http://h/a.jpg: the picture passes the size limit of 1000 bytes; its part is deleted",
         {ReasonCode::tooLarge, 0}},
        {"http://h/a.jpg: robots.txt does not allow it", {ReasonCode::robotsDenied, 0}},
        {"GET http://h/a.jpg: the server answered with an HTML page (text/html)",
         {ReasonCode::notPicture, 0}},
        {"GET http://h/a.jpg: the server cannot send the file from byte 100 (status 416)",
         {ReasonCode::resumeRefused, 0}},
        {"GET http://h/a.jpg: the body comes with a transfer coding, which is not stored",
         {ReasonCode::unsupportedCoding, 0}},
        {"cannot make the folder \"/x/y\": Permission denied", {ReasonCode::fileError, 0}},
        {"no usable file name in http://h/..", {ReasonCode::noFileName, 0}},
        {"the size \"12a\" of http://h/a.jpg is not a number", {ReasonCode::sizeNotNumber, 0}},
        {"the download of http://h/a.jpg failed", {ReasonCode::downloadFailed, 0}},
        {"Invalid Url : http://", {ReasonCode::invalidUrl, 0}},
        {"unknown file type \"pgn\": give a file extension such as jpg or png, a list such as "
         "jpg,png, or \"all pictures\"",
         {ReasonCode::unknownType, 0}},
        {"no file type given: give a file extension such as jpg or png, a list such as jpg,png, "
         "or \"all pictures\"",
         {ReasonCode::noType, 0}},
        {"cannot open the job file \"/tmp/a.korveljob\": No such file or directory",
         {ReasonCode::jobFile, 0}},
        // Not one of the engine's: shown as it is.
        {"something new", {ReasonCode::unknown, 0}},
        {"", {ReasonCode::unknown, 0}},
    };
    // Each case is checked on its own, and the text is streamed into the failure, so one failing
    // text does not hide the rest.
    for (const Case& c : cases) {
        const Reason got = ClassifyReason(c.text);
        // The names are compared rather than the codes themselves, so a mismatch prints both names
        // as readable strings.
        EXPECT_EQ(ReasonCodeName(got.code), std::string(ReasonCodeName(c.expected.code))) << c.text;
        // This catches a right code paired with a misread number, such as a status taken from the
        // address instead of from the server's answer.
        EXPECT_EQ(got.status, c.expected.status) << c.text;
    }
}

}  // namespace

}  // namespace korvel::core
