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

// The folder where this copy keeps the user's files beside itself:
// `executableFolder`, or empty for an installed copy, which uses the
// per-user folders even when it could write to its own.
std::string OwnFolder(const std::string& executableFolder);

// The save folder that a first start of the running copy writes, shown
// while the options dialog's folder field is empty.
std::string DefaultSaveFolder();

// <prefix>/share/korvel/ for an installed copy, else `executableFolder`.
std::string ResourceFolder(const std::string& executableFolder);

// The help page of `language`: help/index.html (Chinese) or
// help/index.en.html in `resourceFolder`.
std::string HelpPage(const std::string& resourceFolder, TLanguage language);

// The folder of the compiled translations (korvel_en.qm).
std::string TranslationsFolder(const std::string& resourceFolder);

}  // namespace korvel::app
