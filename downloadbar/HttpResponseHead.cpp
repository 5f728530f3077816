/*
 * Parses an HTTP answer's head as it comes off a connection. ReadResponseHead reads one byte at a
 * time until the empty line, bounding each byte's wait, each line's and the whole head's size,
 * and, when asked, the time from the head's first byte to its end. It hands each complete line, CR
 * LF included, to AddLine. The first line yields the status and HTTP version; later lines fill the
 * fields for length, range, transfer and content codings, validators, cookies, location,
 * challenges and connection tokens, which callers query once the head is read.
 */
#include "downloadbar/HttpResponseHead.h"

#include <algorithm>
#include <charconv>

#include "platform/AsciiText.h"

namespace korvel::downloadbar {

namespace {

// One line may hold at most 16 KiB and the whole head 256 KiB, counting every byte read, line ends
// included.
constexpr std::size_t kMaxLine = 16 * 1024;
constexpr std::size_t kMaxHead = 256 * 1024;

// A whole decimal number of bytes, or nothing.
std::optional<std::int64_t> ParseLength(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text, an empty value, overflow and negative numbers all give nothing: "12abc" and
    // "-1" are both rejected.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// The value of "Name:" when the line is that header, else nothing.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view lowerName) {
    // The name must match regardless of case and be followed straight by a colon, so
    // "Content-Lengthy: 5" and "Content-Length : 5" are not taken.
    if (!platform::AsciiStartsWithFolded(line, lowerName) || line.size() <= lowerName.size() ||
        line[lowerName.size()] != ':') {
        return std::nullopt;
    }
    return platform::TrimBlanks(line.substr(lowerName.size() + 1));
}

// "bytes first-last/total", "bytes */total" or "bytes first-last/*".
HttpResponseHead::Range ParseRange(std::string_view value) {
    HttpResponseHead::Range range;
    if (!platform::AsciiStartsWithFolded(value, "bytes")) {
        return range;
    }
    value = platform::TrimBlanks(value.substr(5));
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) {
        return range;
    }
    range.total = ParseLength(platform::TrimBlanks(value.substr(slash + 1)));
    const std::string_view span = platform::TrimBlanks(value.substr(0, slash));
    if (const std::size_t dash = span.find('-'); dash != std::string_view::npos) {
        range.first = ParseLength(platform::TrimBlanks(span.substr(0, dash)));
        range.last = ParseLength(platform::TrimBlanks(span.substr(dash + 1)));
        // A span that ends before it starts, such as "200-100", is dropped whole while the total
        // is kept.
        if (range.first && range.last && *range.last < *range.first) {
            range.first.reset();
            range.last.reset();
        }
    }
    return range;
}

}  // namespace

void HttpResponseHead::AddLine(std::string_view line) {
    // The first line is taken as the status line whatever it holds; when it does not begin with
    // "HTTP/" and a space, nothing is read from it.
    if (!sawStatusLine_) {
        sawStatusLine_ = true;
        const std::size_t space = line.find(' ');
        // Example: "HTTP/1.1 200 OK" has its first space at 8, so the status is "200" and the
        // version "1.1" counts as 1.1 or later; "HTTP/1.0" does not, nor does "HTTP/2", whose
        // version is shorter than three characters.
        if (platform::AsciiStartsWithFolded(line, "http/") && space != std::string_view::npos &&
            line.size() >= space + 4) {
            status_ = ParseLength(line.substr(space + 1, 3)).value_or(0);
            const std::string_view version = line.substr(5, space - 5);
            http11_ = version.size() >= 3 && version[1] == '.' &&
                      (version[0] > '1' || (version[0] == '1' && version[2] >= '1'));
        }
        return;
    }
    if (const auto value = HeaderValue(line, "content-length")) {
        // A later Content-Length line replaces an earlier one; one that does not parse clears the
        // length and marks it malformed.
        contentLength_ = ParseLength(*value);
        lengthMalformed_ = !contentLength_.has_value();
    } else if (const auto range = HeaderValue(line, "content-range")) {
        hasContentRange_ = true;
        range_ = ParseRange(*range);
    } else if (const auto coding = HeaderValue(line, "transfer-encoding")) {
        NoteTransferCodings(*coding);
    } else if (const auto retryAfter = HeaderValue(line, "retry-after")) {
        retryAfter_ = std::string(*retryAfter);
    } else if (const auto etag = HeaderValue(line, "etag")) {
        etag_ = *etag;
    } else if (const auto modified = HeaderValue(line, "last-modified")) {
        lastModified_ = *modified;
    } else if (const auto connection = HeaderValue(line, "connection")) {
        NoteConnectionTokens(*connection);
    } else if (const auto type = HeaderValue(line, "content-type")) {
        // Only the part before any parameter is kept, lowered: "Text/HTML; charset=x" gives
        // "text/html".
        mediaType_ =
            platform::AsciiLowerCase(platform::TrimBlanks(type->substr(0, type->find(';'))));
    } else if (const auto cookie = HeaderValue(line, "set-cookie")) {
        // Every Set-Cookie and WWW-Authenticate line is kept, in order, since a server may send
        // several.
        setCookies_.emplace_back(*cookie);
    } else if (const auto encoding = HeaderValue(line, "content-encoding")) {
        const std::string lowered = platform::AsciiLowerCase(*encoding);
        // An identity coding is stored as empty, so only a real coding leaves a value.
        contentEncoding_ = lowered == "identity" ? "" : lowered;
    } else if (const auto location = HeaderValue(line, "location")) {
        location_ = *location;
    } else if (const auto challenge = HeaderValue(line, "www-authenticate")) {
        challenges_.emplace_back(*challenge);
    }
}

void HttpResponseHead::NoteConnectionTokens(std::string_view value) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string token =
            platform::AsciiLowerCase(platform::TrimBlanks(value.substr(0, comma)));
        // Both flags only ever turn on, across tokens and across Connection lines: "keep-alive,
        // close" sets both, and KeepsConnection then refuses.
        connectionClose_ = connectionClose_ || token == "close";
        connectionKeepAlive_ = connectionKeepAlive_ || token == "keep-alive";
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
}

// The codings of every Transfer-Encoding line, in order: chunked must be
// the last one, and no coding but identity may come before it.
void HttpResponseHead::NoteTransferCodings(std::string_view value) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string token =
            platform::AsciiLowerCase(platform::TrimBlanks(value.substr(0, comma)));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        // Example: "gzip, chunked" marks a coding at gzip and then ends chunked; "chunked, gzip"
        // marks a coding and leaves chunked off; "chunked, chunked" marks a coding at the second.
        if (token.empty() || token == "identity") {
            continue;
        }
        // A coding after chunked, or chunked twice, leaves a body no one can read.
        if (chunked_ || token != "chunked") {
            hasTransferCoding_ = true;
        }
        // chunked_ tells whether the last coding seen is chunked, and it carries over into a later
        // Transfer-Encoding line.
        chunked_ = token == "chunked";
    }
}

bool HttpResponseHead::KeepsConnection() const {
    // Keeping needs a parsed status, no close token, and either HTTP/1.1 or later or an explicit
    // keep-alive, so an HTTP/1.0 answer stays open only when it asks to.
    return status_ != 0 && !connectionClose_ && (http11_ || connectionKeepAlive_);
}

platform::ReceiveStatus ReadResponseHead(platform::TcpConnection& connection,
                                         std::chrono::milliseconds perByte, HttpResponseHead& head,
                                         std::string& error,
                                         std::optional<std::chrono::milliseconds> whole) {
    using platform::ReceiveStatus;
    using Clock = std::chrono::steady_clock;
    // The whole head's time runs from its first byte.
    auto deadline = Clock::time_point::max();
    std::string line;
    std::size_t total = 0;
    for (;;) {
        auto wait = perByte;
        // Before the first byte only the per-byte wait applies; afterwards each wait is cut to
        // what is left of the allowance, e.g. 2000 ms per byte with 300 ms left waits 300 ms.
        if (whole && total > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                error = "the server took more than " + std::to_string(whole->count()) +
                        " ms to send the answer's head";
                return ReceiveStatus::TimedOut;
            }
            wait = std::min(wait, left);
        }
        char byte = 0;
        const ReceiveStatus status = connection.ReceiveByte(byte, wait);
        // A cut wait that times out goes round once more, where the check above finds no time left
        // and reports the head's bound rather than a silent server.
        if (status == ReceiveStatus::TimedOut && wait < perByte) {
            continue;  // the whole head's time is up: said above
        }
        if (status != ReceiveStatus::Data) {
            error = status == ReceiveStatus::Closed ? "the server closed the connection"
                    : status == ReceiveStatus::TimedOut
                        ? "the server sent nothing for " + std::to_string(perByte.count()) + " ms"
                    : status == ReceiveStatus::Cancelled ? "stopped"
                                                         : connection.LastError();
            return status;
        }
        if (whole && total == 0) {
            deadline = Clock::now() + *whole;
        }
        line += byte;
        // A line with no CR LF fails here at 16 KiB even while the whole head is still under its
        // bound.
        if (++total > kMaxHead || line.size() > kMaxLine) {
            error = "the server's answer has an oversized head";
            return ReceiveStatus::Failed;
        }
        // A line ends only at CR LF; the empty line ends the head without going to AddLine, and
        // the bytes after it are left on the connection for the body's reader.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
            if (line == "\r\n") {
                return ReceiveStatus::Data;
            }
            head.AddLine(line);
            line.clear();
        }
    }
}

}  // namespace korvel::downloadbar
