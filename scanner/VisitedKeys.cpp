#include "scanner/VisitedKeys.h"

#include <algorithm>

#include "scanner/UrlEscapes.h"

namespace korvel::scanner {

namespace {

// Never in a key: control bytes after the host are escaped first.
constexpr char kCapital = '\x01';

}  // namespace

std::string VisitedKey(std::string_view Input) {
    const std::string normalized = NormalizeUrlEscapes(Input);
    const std::string_view Url = normalized;
    const std::size_t scheme = Url.find("://");
    const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t pathStart = std::min(Url.find_first_of("/?#", hostStart), Url.size());
    std::string key(Url.substr(0, pathStart));
    key.reserve(Url.size() + 8);
    for (const char c : Url.substr(pathStart)) {
        if ((c >= 'A' && c <= 'Z') || c == kCapital) {
            key.push_back(kCapital);
        }
        key.push_back(c);
    }
    return key;
}

std::string RefreshedVisitedKey(std::string_view Key) {
    std::string url;
    url.reserve(Key.size());
    for (std::size_t at = 0; at < Key.size(); ++at) {
        // A marker stands before the byte it marks.
        if (Key[at] == kCapital && at + 1 < Key.size()) {
            ++at;
        }
        url.push_back(Key[at]);
    }
    return VisitedKey(url);
}

}  // namespace korvel::scanner
