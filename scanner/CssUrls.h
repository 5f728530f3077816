#pragma once

#include <functional>
#include <string_view>

namespace korvel::scanner {

// Hands on each address a style sheet names, in order: every url(...)
// (quoted or not), every string directly inside image-set(...) (and its
// -webkit- form) and every @import "..." outside /* */ comments. Values are
// as written, without quotes and surrounding white space; Sink returns false
// to end the walk.
void ForEachCssUrl(std::string_view Css, const std::function<bool(std::string_view)>& Sink);

}  // namespace korvel::scanner
