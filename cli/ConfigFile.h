#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace korvel::cli {

// The settings file of `korvel-cli scan`: the desktop program's Config.ini
// (beside the executable of a copy in a writable folder other than a bin/,
// else $XDG_CONFIG_HOME/Korvel/), `file` when given, none with `none`.
std::string ConfigFilePath(const std::string& file, bool none);

// Gives every option of `command` that has a Config.ini key and that the
// command line left out the value its key has in the settings file, read by
// the option's own rules; so an option always beats the file. A value the
// option would refuse is named, with the file, in a warning and left out.
// A missing default file is no file. Returns "" or why the file that
// --config names cannot be read.
std::string ApplyConfigFile(const CLI::App& command, const std::string& path);

}  // namespace korvel::cli
