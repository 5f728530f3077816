#pragma once

#include <string>
#include <string_view>

namespace korvel::cli {

// Makes a URL safe to print as JSON: every byte that is not part of a valid
// UTF-8 sequence becomes its %XX escape (a server reads the same bytes from
// it), and a password written into the URL is shown as "***".
std::string PrintableUrl(std::string_view Url);

// Length of the valid UTF-8 sequence that starts at Text[At], or 0 when the
// byte there does not start one.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t At);

}  // namespace korvel::cli
