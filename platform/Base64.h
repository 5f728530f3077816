#pragma once

#include <string>
#include <string_view>

namespace korvel::platform {

// Base64 with the standard alphabet and "=" padding. Like MIME, a CRLF is
// put after every 76 output characters (always between whole groups of
// four), so inputs of up to 57 bytes encode to a single line.
std::string EncodeBase64Mime(std::string_view data);

}  // namespace korvel::platform
