#pragma once

#include "platform/AsciiText.h"
#include "platform/Utf8Text.h"

// The text rules that the front ends share with the engine: case folding
// of byte strings, blanks, folder names, percent escapes and UTF-8 sequences.
namespace korvel::core {

using platform::AppendPercentEscape;
using platform::AsciiLowerCase;
using platform::TrimBlanks;
using platform::Utf8SequenceLength;
using platform::WithTrailingSlash;

}  // namespace korvel::core
