/*
 * Walks a style sheet once, left to right, collecting addresses for Sink. Comments are skipped
 * whole and quoted strings are read whole, so a "url(" or "(" inside either one is never seen. A
 * url( argument and an @import string are always handed on. Strings are handed on only when
 * imageSetDepth is exactly 1. A url( met inside image-set(...) consumes its own ")" in
 * ReadUrlArgument, so it leaves the depth count balanced.
 */
#include "scanner/CssUrls.h"

#include "platform/AsciiText.h"

namespace korvel::scanner {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Reads a quoted string starting at At (on its quote): its content, and At
// moved past the closing quote.
std::string_view ReadString(std::string_view Css, std::size_t& At) {
    const char quote = Css[At];
    const std::size_t close = Css.find(quote, At + 1);
    const std::size_t end = close == std::string_view::npos ? Css.size() : close;
    const std::string_view content = Css.substr(At + 1, end - At - 1);
    // An unclosed string runs to the end of Css, and At stops there.
    At = end == Css.size() ? end : end + 1;
    return content;
}

// The argument of the url( whose "(" is at Open; At moves past its ")".
std::string_view ReadUrlArgument(std::string_view Css, std::size_t Open, std::size_t& At) {
    At = Open + 1;
    while (At < Css.size() && IsSpace(Css[At])) {
        ++At;
    }
    if (At < Css.size() && (Css[At] == '"' || Css[At] == '\'')) {
        const std::string_view content = ReadString(Css, At);
        const std::size_t close = Css.find(')', At);
        // Anything between the closing quote and ")" is dropped: in url("a" x), only a is kept.
        At = close == std::string_view::npos ? Css.size() : close + 1;
        return platform::TrimBlanks(content);
    }
    const std::size_t close = Css.find(')', At);
    const std::size_t end = close == std::string_view::npos ? Css.size() : close;
    const std::string_view content = Css.substr(At, end - At);
    At = end == Css.size() ? end : end + 1;
    return platform::TrimBlanks(content);
}

}  // namespace

void ForEachCssUrl(std::string_view Css, const std::function<bool(std::string_view)>& Sink) {
    std::size_t at = 0;
    // Inside image-set(...): its parentheses still open (0 outside), since
    // the plain strings directly inside it are addresses too.
    int imageSetDepth = 0;
    while (at < Css.size()) {
        const char c = Css[at];
        std::string_view found;
        bool hasValue = false;
        if (c == '/' && Css.compare(at, 2, "/*") == 0) {
            const std::size_t end = Css.find("*/", at + 2);
            at = end == std::string_view::npos ? Css.size() : end + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            // An address only directly inside image-set(); elsewhere skipped whole.
            found = platform::TrimBlanks(ReadString(Css, at));
            // A string nested deeper, as in image-set(f("a")) at depth 2, is not an address.
            hasValue = imageSetDepth == 1;
        } else if (c == '(' && at >= 3 &&
                   platform::AsciiEqualFolded(Css.substr(at - 3, 3), "url")) {
            found = ReadUrlArgument(Css, at, at);
            hasValue = true;
        } else if (c == '@' && platform::AsciiEqualFolded(Css.substr(at, 7), "@import")) {
            at += 7;
            while (at < Css.size() && IsSpace(Css[at])) {
                ++at;
            }
            if (at < Css.size() && (Css[at] == '"' || Css[at] == '\'')) {
                found = platform::TrimBlanks(ReadString(Css, at));
                hasValue = true;
            }
        } else if (c == '(') {
            const bool opensSet =
                at >= 9 && platform::AsciiEqualFolded(Css.substr(at - 9, 9), "image-set");
            // Once inside a set, every "(" deepens it. Outside, only a "(" ending "image-set"
            // opens one, which also covers "-webkit-image-set(".
            imageSetDepth += imageSetDepth > 0 || opensSet ? 1 : 0;
            ++at;
        } else {
            // A ")" closes one level and never takes the count below 0.
            imageSetDepth -= c == ')' && imageSetDepth > 0 ? 1 : 0;
            ++at;
        }
        // An empty value, as from url() or "", is never handed on.
        if (hasValue && !found.empty() && !Sink(found)) {
            return;
        }
    }
}

}  // namespace korvel::scanner
