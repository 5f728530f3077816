#pragma once

#include <string>

#include "app/Language.h"

namespace korvel::app {

// Where the program finds the files that come with it (help pages,
// translations). An installed copy runs from <prefix>/bin and finds them in
// <prefix>/share/korvel; a copy in a build folder or an unpacked archive
// finds them beside itself. Folders end with "/".

// True when `executableFolder` is a bin/ folder beside share/korvel/.
bool IsInstalledCopy(const std::string& executableFolder);

// <prefix>/share/korvel/ for an installed copy, else `executableFolder`.
std::string ResourceFolder(const std::string& executableFolder);

// The help page of `language`: help/index.html (Chinese) or
// help/index.en.html in `resourceFolder`.
std::string HelpPage(const std::string& resourceFolder, TLanguage language);

// The folder of the compiled translations (korvel_en.qm).
std::string TranslationsFolder(const std::string& resourceFolder);

}  // namespace korvel::app
