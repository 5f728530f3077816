#include "scanner/UrlMasking.h"

namespace korvel::scanner {

std::string MaskUrlPasswords(std::string Text) {
    std::size_t from = 0;
    while ((from = Text.find("://", from)) != std::string::npos) {
        const std::size_t authority = from + 3;
        const std::size_t end = Text.find_first_of("/?# \t\r\n\"", authority);
        const std::size_t limit = end == std::string::npos ? Text.size() : end;
        // The last "@" of the authority ends the credentials.
        const std::size_t at = Text.rfind('@', limit);
        if (at != std::string::npos && at >= authority) {
            const std::size_t colon = Text.find(':', authority);
            if (colon != std::string::npos && colon < at) {
                Text.replace(colon + 1, at - colon - 1, "***");
            }
        }
        from = authority;
    }
    return Text;
}

}  // namespace korvel::scanner
