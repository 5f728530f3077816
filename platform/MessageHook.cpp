/*
 * Sends a message to the hook when one is set; otherwise prints it, with a newline, to stderr.
 */
#include "MessageHook.h"

#include <cstdio>

namespace korvel::platform {

void ShowMessage(const MessageHook& hook, const std::string& text) {
    if (hook) {
        hook(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace korvel::platform
