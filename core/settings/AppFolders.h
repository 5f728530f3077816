#pragma once

#include <string>

namespace korvel::core {

class Settings;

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

// The user's pictures folder, without a trailing "/": XDG_PICTURES_DIR as
// xdg-user-dirs names it in $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config/user-dirs.dirs), else in the environment, else $HOME/Pictures.
std::string PicturesFolder();

// The save folder of a first start: "Downloads" in `ownFolder` when that is
// writable (a portable copy keeps everything beside itself), else
// PicturesFolder() + "/Korvel", where people look for pictures (and not the
// hidden data folder). `ownFolder` is empty for an installed copy.
std::string DefaultSaveFolder(const std::string& ownFolder);

// Start-up: keeps a SaveDirectory that is set; when it is missing or empty,
// writes `defaultFolder` (in the section spelled as start-up spells it) and
// makes that folder. Returns the SaveDirectory in force. A refused write
// throws SettingsWriteError; a folder that cannot be made is left to the
// downloads into it, whose failures name it.
std::string SetDefaultSaveDirectory(Settings& settings, const std::string& defaultFolder);

}  // namespace korvel::core
