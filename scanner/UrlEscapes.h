#pragma once

#include <string>
#include <string_view>

namespace korvel::scanner {

// One spelling for every address that names the same resource, as browsers
// send it: after the host, the hex digits of each "%XX" escape are written
// in capitals (%e7 and %E7 are one byte), and bytes that cannot stand in a
// URL as they are (controls, space, '"', '<', '>', '`' and every byte of 128
// and above, as in a UTF-8 name) become escapes. Scheme and host stay as
// written; so does a "%" that starts no escape.
std::string NormalizeUrlEscapes(std::string_view Url);

}  // namespace korvel::scanner
