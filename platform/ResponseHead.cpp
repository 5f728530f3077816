/*
 * Builds the head of the last response from received lines and reads headers out of it. Each
 * status line clears raw_, so Header and ContentLength only ever see the final response's lines.
 * Header skips the status line and returns the first header whose name matches, ignoring ASCII
 * case.
 */
#include "ResponseHead.h"

#include <charconv>
#include <string_view>

#include "platform/AsciiText.h"

namespace korvel::platform {

namespace {

// "HTTP/1.1 200 OK" -> 200; anything else -> 0.
int ParseStatusLine(std::string_view line) {
    // The code follows the first space: in "HTTP/1.1 200 OK" that is position 8, giving "200".
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    // A status line without a reason phrase, "HTTP/1.1 404", still yields 404.
    const std::string_view code = TrimBlanks(line.substr(space + 1)).substr(0, 3);
    // Three digits: from_chars alone would take "-19" as a status.
    if (code.size() != 3 || code.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    if (error != std::errc() || end != code.data() + code.size() || code.size() != 3) {
        return 0;
    }
    return value;
}

}  // namespace

bool ResponseHead::AddLine(std::string line) {
    // All trailing CR and LF characters go, so "\r\n" becomes the empty line that ends the head.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response begins: an interim answer or a followed redirect
        // leaves nothing of its head behind.
        raw_.clear();
        statusCode_ = ParseStatusLine(line);
    }
    raw_ += line;
    raw_ += "\r\n";
    // True only for the blank closing line; it is still added, so Raw ends in an empty CR LF line.
    return line.empty();
}

void ResponseHead::Clear() {
    raw_.clear();
    statusCode_ = 0;
}

std::optional<std::string> ResponseHead::Header(const std::string& name) const {
    std::string_view rest(raw_);
    bool statusLine = true;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        // A last line without CR LF is still read; remove_prefix then empties rest and ends the
        // loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        if (statusLine) {
            statusLine = false;
            continue;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            AsciiEqualFolded(TrimBlanks(line.substr(0, colon)), name)) {
            return std::string(TrimBlanks(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> ResponseHead::ContentLength() const {
    const auto text = Header("Content-Length");
    // An empty value is treated like an absent one.
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole value must be digits: "12abc" stops early, "-5" is rejected as negative, and a
    // value too large for int64 fails in from_chars.
    if (error != std::errc() || end != text->data() + text->size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace korvel::platform
