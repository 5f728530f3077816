#pragma once

#include <string>
#include <string_view>

namespace korvel::scanner {

// The key under which a URL is kept in the visited list. That list compares
// without regard to ASCII letter case, which suits the scheme and host but
// not the path and query: on most servers MAP.GIF and map.gif are two files.
// So every capital letter after the host, and the marker byte itself, is
// written after a marker byte; two keys are then equal in any case exactly
// when their URLs have the same path and query and differ at most in the
// case of scheme and host. Escapes are compared in one spelling
// (NormalizeUrlEscapes): %e7, %E7 and the raw byte are one.
std::string VisitedKey(std::string_view Url);

// A key kept in a saved crawl, made again by today's rule (a key saved
// before escapes had one spelling spells them as its page did).
std::string RefreshedVisitedKey(std::string_view Key);

}  // namespace korvel::scanner
