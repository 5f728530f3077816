#pragma once

#include "platform/AsciiText.h"

// The text rules that the front ends share with the engine: case folding
// of byte strings, blanks, folder names and percent escapes.
namespace korvel::core {

using platform::AppendPercentEscape;
using platform::AsciiLowerCase;
using platform::TrimBlanks;
using platform::WithTrailingSlash;

}  // namespace korvel::core
