#include "scanner/UrlEscapes.h"

#include <algorithm>

#include "platform/AsciiText.h"

namespace korvel::scanner {

namespace {

char Capital(char C) {
    return C >= 'a' && C <= 'f' ? static_cast<char>(C - 'a' + 'A') : C;
}

bool MustEscape(unsigned char Byte) {
    return Byte <= 0x20 || Byte >= 0x7F || Byte == '"' || Byte == '<' || Byte == '>' || Byte == '`';
}

}  // namespace

std::string NormalizeUrlEscapes(std::string_view Url) {
    const std::size_t scheme = Url.find("://");
    const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t pathStart = std::min(Url.find_first_of("/?#", hostStart), Url.size());
    std::string result(Url.substr(0, pathStart));
    result.reserve(Url.size() + 16);
    for (std::size_t at = pathStart; at < Url.size(); ++at) {
        const char c = Url[at];
        if (c == '%' && at + 2 < Url.size() && platform::HexDigitValue(Url[at + 1]) >= 0 &&
            platform::HexDigitValue(Url[at + 2]) >= 0) {
            result += '%';
            result += Capital(Url[at + 1]);
            result += Capital(Url[at + 2]);
            at += 2;
        } else if (MustEscape(static_cast<unsigned char>(c))) {
            platform::AppendPercentEscape(result, static_cast<unsigned char>(c));
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace korvel::scanner
