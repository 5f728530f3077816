#include "app/InstallLayout.h"

#include <filesystem>
#include <system_error>

namespace korvel::app {

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string ShareFolder(const std::string& executableFolder) {
    return WithSlash(executableFolder) + "../share/korvel/";
}

}  // namespace

bool IsInstalledCopy(const std::string& executableFolder) {
    const std::filesystem::path folder = std::filesystem::path(WithSlash(executableFolder));
    if (folder.parent_path().filename() != "bin") {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_directory(ShareFolder(executableFolder), error);
}

std::string ResourceFolder(const std::string& executableFolder) {
    if (!IsInstalledCopy(executableFolder)) {
        return WithSlash(executableFolder);
    }
    // Shown to the user (the help's path): without the "bin/.." detour.
    return WithSlash(
        std::filesystem::path(ShareFolder(executableFolder)).lexically_normal().string());
}

std::string HelpPage(const std::string& resourceFolder, TLanguage language) {
    return WithSlash(resourceFolder) +
           (language == TLanguage::en ? "help/index.en.html" : "help/index.html");
}

std::string TranslationsFolder(const std::string& resourceFolder) {
    return WithSlash(resourceFolder) + "translations/";
}

}  // namespace korvel::app
