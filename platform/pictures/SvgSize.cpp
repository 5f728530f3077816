#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "platform/pictures/HeaderBytes.h"

namespace korvel::platform {

using namespace header_bytes;

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A number at the start of `text`, moved past it.
std::optional<double> Number(std::string_view& text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// A width or height in pixels: a number, bare or with "px". Other units
// and percentages depend on where the picture is shown.
std::optional<double> Length(std::string_view text) {
    text = Trim(text);
    const auto value = Number(text);
    if (!value || *value <= 0 || !(text.empty() || text == "px")) {
        return std::nullopt;
    }
    return value;
}

struct ViewBox {
    double width = 0;
    double height = 0;
};

// "min-x min-y width height", apart by blanks or commas.
std::optional<ViewBox> ReadViewBox(std::string_view text) {
    double values[4];
    for (double& value : values) {
        while (!text.empty() && (IsSpace(text.front()) || text.front() == ',')) {
            text.remove_prefix(1);
        }
        const auto number = Number(text);
        if (!number) {
            return std::nullopt;
        }
        value = *number;
    }
    if (!Trim(text).empty() || values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return ViewBox{values[2], values[3]};
}

// A side rounded to whole pixels, at least one.
std::uint64_t Pixels(double side) {
    if (side >= static_cast<double>(kMaxPictureSide) + 1) {
        return std::uint64_t{kMaxPictureSide} + 1;  // refused by Found
    }
    const double rounded = std::round(side);
    return rounded < 1 ? 1 : static_cast<std::uint64_t>(rounded);
}

// The attributes of the svg start tag, from after its name up to '>'.
struct SvgAttributes {
    std::optional<std::string_view> width, height, viewBox;
};

// Reads name="value" pairs up to the tag's end; needMore when it lies
// past the bytes at hand.
HeaderRead ReadAttributes(std::string_view bytes, std::size_t at, SvgAttributes& found) {
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at])) {
            ++at;
        }
        if (at >= bytes.size()) {
            return HeaderRead::needMore;
        }
        if (bytes[at] == '>' || bytes[at] == '/') {
            return HeaderRead::found;
        }
        const std::size_t nameStart = at;
        while (at < bytes.size() && !IsSpace(bytes[at]) && bytes[at] != '=' && bytes[at] != '>' &&
               bytes[at] != '/') {
            ++at;
        }
        const std::string_view name = bytes.substr(nameStart, at - nameStart);
        while (at < bytes.size() && IsSpace(bytes[at])) {
            ++at;
        }
        if (at >= bytes.size()) {
            return HeaderRead::needMore;
        }
        if (bytes[at] != '=') {
            continue;  // an attribute without a value
        }
        ++at;
        while (at < bytes.size() && IsSpace(bytes[at])) {
            ++at;
        }
        if (at >= bytes.size()) {
            return HeaderRead::needMore;
        }
        const char quote = bytes[at];
        if (quote != '"' && quote != '\'') {
            return HeaderRead::unreadable;
        }
        const std::size_t close = bytes.find(quote, at + 1);
        if (close == std::string_view::npos) {
            return HeaderRead::needMore;
        }
        const std::string_view value = bytes.substr(at + 1, close - at - 1);
        at = close + 1;
        if (name == "width") {
            found.width = value;
        } else if (name == "height") {
            found.height = value;
        } else if (name == "viewBox") {
            found.viewBox = value;
        }
    }
}

PictureSize SizeOf(const SvgAttributes& attributes) {
    const auto width = attributes.width ? Length(*attributes.width) : std::nullopt;
    const auto height = attributes.height ? Length(*attributes.height) : std::nullopt;
    const auto box = attributes.viewBox ? ReadViewBox(*attributes.viewBox) : std::nullopt;
    if (width && height) {
        return Found(Pixels(*width), Pixels(*height));
    }
    if (!box) {
        return Unreadable();
    }
    // One side given: the other keeps the view box's proportions.
    if (width) {
        return Found(Pixels(*width), Pixels(*width * box->height / box->width));
    }
    if (height) {
        return Found(Pixels(*height * box->width / box->height), Pixels(*height));
    }
    return Found(Pixels(box->width), Pixels(box->height));
}

}  // namespace

// The first element must be svg: before it only a byte order mark, blanks,
// the XML declaration, processing instructions, comments and a doctype.
PictureSize ReadSvgSize(std::string_view bytes) {
    const HeaderRead mark = Signature(bytes, "\xef\xbb\xbf");
    if (mark == HeaderRead::needMore) {
        return NeedMore();  // a byte order mark cut short
    }
    std::size_t at = mark == HeaderRead::found ? 3 : 0;
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at])) {
            ++at;
        }
        if (at >= bytes.size()) {
            return NeedMore();
        }
        if (bytes[at] != '<') {
            return Unreadable();
        }
        const std::string_view rest = bytes.substr(at);
        std::string_view closing;
        if (Signature(rest, "<?") == HeaderRead::found) {
            closing = "?>";
        } else if (Signature(rest, "<!--") == HeaderRead::found) {
            closing = "-->";
        } else if (Signature(rest, "<!") == HeaderRead::found) {
            // A doctype, with its internal subset in brackets when it has one.
            const std::size_t bracket = rest.find('[');
            const std::size_t end = rest.find('>');
            closing = bracket != std::string_view::npos && bracket < end ? "]>" : ">";
        } else {
            const HeaderRead name = Signature(rest, "<svg");
            if (name != HeaderRead::found) {
                return {name, 0, 0};
            }
            if (rest.size() == 4) {
                return NeedMore();
            }
            if (!IsSpace(rest[4]) && rest[4] != '>' && rest[4] != '/') {
                return Unreadable();
            }
            SvgAttributes attributes;
            const HeaderRead read = ReadAttributes(bytes, at + 4, attributes);
            return read == HeaderRead::found ? SizeOf(attributes) : PictureSize{read, 0, 0};
        }
        const std::size_t end = rest.find(closing, 2);
        if (end == std::string_view::npos) {
            return NeedMore();
        }
        at += end + closing.size();
    }
}

}  // namespace korvel::platform
