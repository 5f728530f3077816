#pragma once

#include <functional>
#include <string>

namespace korvel::platform {

// Where the engine's modal messages go ("Invalid Url : ..."): the desktop
// program shows a message box, the command line prints to stderr. Components
// take one in their settings; an empty hook prints to stderr.
using MessageHook = std::function<void(const std::string& text)>;

void ShowMessage(const MessageHook& hook, const std::string& text);

}  // namespace korvel::platform
