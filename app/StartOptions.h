#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "app/Language.h"

namespace korvel::app {

// The command line of korvel: --lang en|zh, --help (-h), --version.
struct TStartOptions {
    bool help = false;
    bool version = false;
    std::optional<TLanguage> language;
    std::vector<std::string> rest;  // anything else, in order
    // A usage error and the argument it is about.
    enum class TError { none, missingLanguage, unknownLanguage, unknownArgument };
    TError error = TError::none;
    std::string errorArgument;
};

// Reads the arguments after the program's name. Anything not Korvel's own
// goes to `rest`: before the application object is made, that includes
// Qt's own options (-platform, -style, ...), which it takes away.
TStartOptions ParseStartOptions(const std::vector<std::string>& arguments);

// The GNU version text: "korvel (Korvel) 1.60", the copyright and the
// licence (MIT).
std::string VersionText();

// The help of --help; `helpPage` is the help page of the interface's
// language. Translated into the installed language.
QString HelpText(const QString& helpPage);

// The usage error of `options` in the installed language; empty when none.
QString ErrorText(const TStartOptions& options);

// "Try 'korvel --help'" after a usage error.
QString UsageHint();

// Whether a window can be opened: a display (X11 or Wayland), or a Qt
// platform chosen by hand that needs none (QT_QPA_PLATFORM=offscreen, ...).
bool HasDisplay();

// Why no window opens without a display, and how korvel-cli does the work.
QString NoDisplayText();

}  // namespace korvel::app
