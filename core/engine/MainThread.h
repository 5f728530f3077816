#pragma once

#include "platform/Dispatcher.h"
#include "platform/MessageHook.h"

// The front ends (app/, cli/) reach the engine through core alone: the
// engine's types they use are named here, so that the engine's own layout
// can change behind core.
namespace korvel::core {

// The main thread's queue, which the scanner's events and the runner's
// reports are posted to.
using platform::Dispatcher;
// Where the engine's messages for the user go (a message box, stderr).
using platform::MessageHook;
using platform::ShowMessage;

}  // namespace korvel::core
