#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel::scanner {

// Receives one accepted value and its link kind in page order; returns false
// to end the walk (the scan was stopped).
using TFoundValueSink = std::function<bool(const std::string& Value, int LinkKind)>;

// Makes a found attribute value the link it names, in place, and tells
// whether it is one:
// - line breaks, tabs and other control bytes go and spaces around it are
//   trimmed, as browsers read an address; a space, '"', '<' and '>' inside
//   are sent escaped (%20, %22, %3C, %3E);
// - a script call gives its argument (javascript:openwin(p.htm) and
//   openwin('p.htm') give p.htm), while a file name may hold parentheses and
//   brackets (a(2).jpg, x[1].jpg) and quotes (O'Brien.jpg);
// - refused: top.window calls, script expressions ('a'+b), a lone "=",
//   data: and blob: values, a file name that is only an extension (.jpg),
//   and for markValue a value that is no path.
bool CleanLinkValue(std::string& Value, int LinkKind);

// True when Value is a script call: it begins with "javascript:", or with a
// name followed by "(" and ends with ")" (a ";" may follow).
bool IsScriptCall(std::string_view Value);
// True when Value is a piece of script that builds an address: a quote at
// an end or after a backslash, or a "+" at an end or beside a space or a
// quote.
bool IsScriptExpression(std::string_view Value);
// False when Value holds a space or ";"; otherwise true exactly when it
// holds a "/".
bool IsPathValue(std::string_view Value);

}  // namespace korvel::scanner
