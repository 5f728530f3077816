/*
 * Chooses where the program keeps its files: the executable's folder when the process may write
 * there, otherwise a "Korvel/" subfolder of an XDG per-user folder, created on demand.
 * ExecutableFolder reads /proc/self/exe, falling back to the working directory, and its result is
 * what SettingsFolder and DataFolder test for write access.
 */
#include "core/AppFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/AsciiText.h"

namespace korvel::core {

namespace {

// $name when set to an absolute path, else $HOME + `fallback`.
std::string XdgFolder(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A relative or empty value is ignored, and the fallback under $HOME is used instead.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // Without HOME only the fallback is returned, e.g. "/.config".
    return std::string(home != nullptr ? home : "") + fallback;
}

std::string UserFolder(const char* name, const char* fallback) {
    const std::string folder = platform::WithTrailingSlash(XdgFolder(name, fallback)) + "Korvel/";
    std::error_code ignored;
    // Errors are dropped: the path is returned even when the folder could not be made.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool Writable(const std::string& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

std::string ExecutableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return platform::WithTrailingSlash(std::filesystem::current_path(error).string());
    }
    return platform::WithTrailingSlash(executable.parent_path().string());
}

std::string SettingsFolder(const std::string& executableFolder) {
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

}  // namespace korvel::core
