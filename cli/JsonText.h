#pragma once

#include <string>
#include <string_view>

namespace korvel::cli {

// Makes a URL safe to print as JSON: every byte that is not part of a valid
// UTF-8 sequence becomes its %XX escape (a server reads the same bytes from
// it), and a password written into the URL is shown as "***".
std::string PrintableUrl(std::string_view Url);

}  // namespace korvel::cli
