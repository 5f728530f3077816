#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel::scanner {

// Receives one accepted value and its link kind (4 to 7) in page order;
// returns false to end the walk (the scan was stopped).
using TFoundValueSink = std::function<bool(const std::string& Value, int LinkKind)>;

// Walks marked text and hands on the value that follows each attribute
// marker: its first non-space character up to the next space or ">". A value
// still open at an area marker or at the end of the text is dropped. Each
// ended value is cleaned and tested by CleanLinkValue first.
void CollectMarkedValues(std::string_view Text, const TFoundValueSink& Sink);

// Cleans a collected value in place and tells whether it is a link: script
// calls give their argument (javascript:openwin(p.htm) gives p.htm), text
// from a "<" or ">" on is cut, and top.window calls, values holding any of
// ( ) + [ ], a lone "=" and option values that are no path are refused.
bool CleanLinkValue(std::string& Value, int LinkKind);

// True when Value holds none of the characters ( ) + [ ].
bool IsPlainLinkValue(std::string_view Value);
// False when Value holds a space or ";"; otherwise true exactly when it
// holds a "/".
bool IsPathValue(std::string_view Value);

}  // namespace korvel::scanner
