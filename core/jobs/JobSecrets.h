#pragma once

#include <string>

#include "core/jobs/JobFile.h"

namespace korvel::core {

// A password inside a found link ("http://u:SECRET@host/x.jpg") is not
// written into a job file: the rows, the visited list and the queue keep
// the link with its password masked ("u:***@"), as it is shown everywhere
// else. The start address keeps its own: it is the user's input and the
// crawl cannot go on without it (the file is readable by its owner only).
void MaskLinkPasswords(Job& job);

// A masked link given back its password when it names the same user on
// the same server (scheme, host and port) as the start address, whose
// password it then had; any other masked link stays as it is.
std::string WithStartPassword(const std::string& url, const std::string& startUrl);

}  // namespace korvel::core
