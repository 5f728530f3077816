#pragma once

#include <string>

namespace korvel::scanner {

// Hides the password of every URL in Text ("http://user:secret@host/"
// becomes "http://user:***@host/"), so log lines and messages never show it.
std::string MaskUrlPasswords(std::string Text);

}  // namespace korvel::scanner
