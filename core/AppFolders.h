#pragma once

#include <string>

namespace korvel::core {

// Where the program keeps its files. A portable copy (a build folder, an
// unpacked archive) keeps them beside the executable; an installed copy,
// whose folder the user cannot write, uses the per-user folders.
// Every folder is returned with a trailing "/".

// The folder of the running executable.
std::string ExecutableFolder();

// The folder of Config.ini: `executableFolder` when writable, else
// $XDG_CONFIG_HOME/Korvel (default ~/.config/Korvel), created when missing.
std::string SettingsFolder(const std::string& executableFolder);

// The folder that holds "Downloads" (the default save folder):
// `executableFolder` when writable, else $XDG_DATA_HOME/Korvel (default
// ~/.local/share/Korvel), created when missing.
std::string DataFolder(const std::string& executableFolder);

// $XDG_DATA_HOME/Korvel, created when missing: the main window's results
// file lives here whatever the executable's folder.
std::string UserDataFolder();

}  // namespace korvel::core
