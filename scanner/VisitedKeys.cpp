#include "scanner/VisitedKeys.h"

#include <algorithm>

namespace korvel::scanner {

namespace {

// Never in a found link (values lose their control bytes when cleaned); a
// starting URL that holds one gets it marked like a capital.
constexpr char kCapital = '\x01';

}  // namespace

std::string VisitedKey(std::string_view Url) {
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

}  // namespace korvel::scanner
