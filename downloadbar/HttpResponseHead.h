#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TcpConnection.h"

namespace korvel::downloadbar {

// What the bar reads from an answer's head: the status, the announced
// length and the range the body covers.
class HttpResponseHead {
public:
    struct Range {
        std::optional<std::int64_t> first;  // absent for "bytes */N"
        std::optional<std::int64_t> last;   // the last byte sent, as "first-last" says
        std::optional<std::int64_t> total;  // absent for "bytes a-b/*"
    };

    // Takes one line as read, CRLF included; the first is the status line.
    void AddLine(std::string_view line);

    // The status code, 0 when the status line is not "HTTP/x.y NNN ...".
    int Status() const { return status_; }
    std::optional<std::int64_t> ContentLength() const { return contentLength_; }
    // A Content-Length that is not a decimal number of bytes.
    bool LengthMalformed() const { return lengthMalformed_; }
    bool HasContentRange() const { return hasContentRange_; }
    // The parsed Content-Range; empty fields where it cannot be read.
    const Range& ContentRange() const { return range_; }
    // A transfer coding that the bar cannot undo: any but chunked (last)
    // and identity (the body is not the file's bytes).
    bool HasTransferCoding() const { return hasTransferCoding_; }
    // The body comes in chunks ("Transfer-Encoding: chunked"); its
    // Content-Length, if any, says nothing.
    bool Chunked() const { return chunked_; }
    // The Location of a redirect, as sent ("" when none).
    const std::string& Location() const { return location_; }
    // The Retry-After value, when the answer carries one.
    const std::optional<std::string>& RetryAfter() const { return retryAfter_; }
    // The validators that name this version of the file ("" when absent).
    const std::string& ETag() const { return etag_; }
    const std::string& LastModified() const { return lastModified_; }
    // The values of its Set-Cookie lines, in their order.
    const std::vector<std::string>& SetCookies() const { return setCookies_; }
    // The media type of Content-Type in lower case, without parameters.
    const std::string& MediaType() const { return mediaType_; }
    // The content coding of the body in lower case ("gzip"); "" for none
    // or identity.
    const std::string& ContentEncoding() const { return contentEncoding_; }
    // The values of its WWW-Authenticate lines, in their order.
    const std::vector<std::string>& Challenges() const { return challenges_; }
    // The connection may carry another request after this answer: HTTP/1.1
    // without "Connection: close", or HTTP/1.0 with "Connection: keep-alive".
    bool KeepsConnection() const;

private:
    void NoteConnectionTokens(std::string_view value);
    void NoteTransferCodings(std::string_view value);

    bool sawStatusLine_ = false;
    int status_ = 0;
    bool http11_ = false;  // the status line says HTTP/1.1 or later
    bool connectionClose_ = false;
    bool connectionKeepAlive_ = false;
    std::optional<std::int64_t> contentLength_;
    bool lengthMalformed_ = false;
    bool hasContentRange_ = false;
    Range range_;
    bool hasTransferCoding_ = false;
    bool chunked_ = false;
    std::string location_;
    std::optional<std::string> retryAfter_;
    std::string etag_;
    std::string lastModified_;
    std::string mediaType_;
    std::string contentEncoding_;
    std::vector<std::string> challenges_;
    std::vector<std::string> setCookies_;
};

// Reads header lines until the empty line, one byte at a time, waiting at
// most `perByte` for each and, when `whole` is given, that long for all of
// them from the first (a head sent a byte at a time ends too). Data means the head is
// complete; any other status ends the head early, with `error` saying why.
platform::ReceiveStatus ReadResponseHead(
    platform::TcpConnection& connection, std::chrono::milliseconds perByte, HttpResponseHead& head,
    std::string& error, std::optional<std::chrono::milliseconds> whole = std::nullopt);

}  // namespace korvel::downloadbar
