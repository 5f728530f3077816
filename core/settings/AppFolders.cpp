/*
 * Works out where the program keeps its files. Settings and data go beside the executable when
 * that folder is writable; otherwise they go in the per-user XDG folders, each with a "Korvel/"
 * subfolder that is made on demand. The pictures folder is looked up in three places, in order:
 * user-dirs.dirs (read the way a shell would assign it), then the environment, then
 * $HOME/Pictures. DefaultSaveFolder builds on PicturesFolder, and SetDefaultSaveDirectory stores
 * its result in the settings only when no save folder is set yet.
 */
#include "core/settings/AppFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/settings/Settings.h"
#include "platform/AsciiText.h"

namespace korvel::core {

namespace {

// $name when set to an absolute path, else $HOME + `fallback`.
std::string XdgFolder(const char* name, const char* fallback) {
    // Only a value that starts with "/" counts; an unset, empty or relative value falls back to
    // the home-based default.
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // When HOME is unset, the result is `fallback` alone, such as "/.config", which is a path from
    // the root.
    return std::string(home != nullptr ? home : "") + fallback;
}

std::string UserFolder(const char* name, const char* fallback) {
    // Example: with XDG_CONFIG_HOME unset and HOME=/home/u, this gives "/home/u/.config" plus "/"
    // plus "Korvel/", that is "/home/u/.config/Korvel/".
    const std::string folder = platform::WithTrailingSlash(XdgFolder(name, fallback)) + "Korvel/";
    // Failure is ignored. The folder is returned even when it could not be made, and any problem
    // shows up when a file is written into it.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool Writable(const std::string& folder) {
    // An empty folder counts as not writable. access() tests the write permission of the process's
    // real user.
    return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
}

std::string Home() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// A value of user-dirs.dirs: "$HOME/<relative>" or "/<absolute>" in double
// quotes, with backslash escapes (as xdg-user-dirs writes it for a shell).
// Anything else is not a folder that xdg-user-dirs would hand out.
std::optional<std::string> UserDirsValue(const std::string& quoted) {
    // The value needs at least its opening quote and one more character; an unquoted value is
    // refused.
    if (quoted.size() < 2 || quoted.front() != '"') {
        return std::nullopt;
    }
    std::string value;
    std::size_t at = 1;
    // A backslash makes the next character literal. For example, "a\"b" (quotes included) gives
    // a"b. A backslash in the last position has no next character and is kept as it is.
    for (; at < quoted.size() && quoted[at] != '"'; ++at) {
        if (quoted[at] == '\\' && at + 1 < quoted.size()) {
            ++at;
        }
        value += quoted[at];
    }
    // The loop reached the end without finding a closing quote, so the value is refused.
    if (at >= quoted.size()) {
        return std::nullopt;
    }
    // substr(5) keeps the slash after $HOME: "$HOME/Pictures" becomes Home() + "/Pictures", and
    // "$HOME" alone becomes Home(). A name that only begins with "$HOME", such as "$HOMEX", does
    // not match and is refused below.
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
        return Home() + value.substr(5);
    }
    // Any other value, for example a relative path or another variable, is refused.
    if (value.empty() || value.front() != '/') {
        return std::nullopt;
    }
    return value;
}

// XDG_PICTURES_DIR of the user-dirs.dirs file, when it names one.
std::optional<std::string> PicturesFolderOfUserDirs() {
    // With default variables this opens ~/.config/user-dirs.dirs. A missing file gives no lines,
    // so the result is nullopt.
    std::ifstream file(platform::WithTrailingSlash(XdgFolder("XDG_CONFIG_HOME", "/.config")) +
                       "user-dirs.dirs");
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
    std::optional<std::string> found;
    std::string line;
    // The file is sourced by a shell: the last assignment wins.
    while (std::getline(file, line)) {
        // Leading blanks are allowed before the key. A commented-out line starts with '#', so it
        // never matches.
        const std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, kKey.size(), kKey) == 0) {
            // An unusable value does not clear a usable one found on an earlier line.
            if (auto value = UserDirsValue(line.substr(start + kKey.size()))) {
                found = std::move(value);
            }
        }
    }
    return found;
}

std::string WithoutTrailingSlashes(std::string folder) {
    // The size check keeps a lone "/", so the root stays "/" and never becomes empty.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

std::string ExecutableFolder() {
    std::error_code error;
    // /proc/self/exe links to the running binary. If it cannot be read, the current directory is
    // used instead.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return platform::WithTrailingSlash(std::filesystem::current_path(error).string());
    }
    return platform::WithTrailingSlash(executable.parent_path().string());
}

std::string SettingsFolder(const std::string& executableFolder) {
    // Settings.ini stays beside a portable copy; an installed copy uses $XDG_CONFIG_HOME/Korvel/.
    if (Writable(executableFolder)) {
        return platform::WithTrailingSlash(executableFolder);
    }
    return UserFolder("XDG_CONFIG_HOME", "/.config");
}

std::string DataFolder(const std::string& executableFolder) {
    if (Writable(executableFolder)) {
        return platform::WithTrailingSlash(executableFolder);
    }
    return UserDataFolder();
}

std::string UserDataFolder() {
    return UserFolder("XDG_DATA_HOME", "/.local/share");
}

std::string PicturesFolder() {
    if (auto folder = PicturesFolderOfUserDirs()) {
        // A usable user-dirs.dirs entry wins over the environment variable of the same name.
        return WithoutTrailingSlashes(*folder);
    }
    const char* variable = std::getenv("XDG_PICTURES_DIR");
    if (variable != nullptr && variable[0] == '/') {
        return WithoutTrailingSlashes(variable);
    }
    // When HOME is also unset, this gives "/Pictures".
    return Home() + "/Pictures";
}

std::string DefaultSaveFolder(const std::string& ownFolder) {
    if (Writable(ownFolder)) {
        // The result has no trailing "/", for example "/opt/app/Downloads".
        return platform::WithTrailingSlash(ownFolder) + "Downloads";
    }
    const std::string pictures = PicturesFolder();
    // A pictures folder of "/" gives "/Korvel" rather than "//Korvel".
    return (pictures == "/" ? "" : pictures) + "/Korvel";
}

std::string SetDefaultSaveDirectory(Settings& settings, const std::string& defaultFolder) {
    const std::string current =
        settings.ReadString(Settings::kStartUpSection, Settings::kSaveDirectory, "");
    // A stored value is kept as it is, even when its folder does not exist.
    if (!current.empty()) {
        return current;
    }
    // The setting is written before the folder is made. If the write fails, the folder is not
    // created.
    settings.WriteString(Settings::kStartUpSection, Settings::kSaveDirectory, defaultFolder);
    std::error_code ignored;
    std::filesystem::create_directories(defaultFolder, ignored);
    return defaultFolder;
}

}  // namespace korvel::core
