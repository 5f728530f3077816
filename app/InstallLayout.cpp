/*
 * Tells an installed copy from one run in place by checking for a bin folder with ../share/korvel
 * beside it. The resource, help, translation and save folders are all derived from that answer.
 */
#include "app/InstallLayout.h"

#include <filesystem>
#include <system_error>

#include "core/engine/TextRules.h"
#include "core/settings/AppFolders.h"

namespace korvel::app {

namespace {

std::string ShareFolder(const std::string& executableFolder) {
    return core::WithTrailingSlash(executableFolder) + "../share/korvel/";
}

}  // namespace

bool IsInstalledCopy(const std::string& executableFolder) {
    const std::filesystem::path folder =
        std::filesystem::path(core::WithTrailingSlash(executableFolder));
    // With the trailing slash, parent_path is the folder itself: "/usr/bin/" gives "/usr/bin",
    // whose filename is "bin".
    if (folder.parent_path().filename() != "bin") {
        return false;
    }
    std::error_code error;
    // The error_code overload reports a failure as false instead of throwing.
    return std::filesystem::is_directory(ShareFolder(executableFolder), error);
}

std::string OwnFolder(const std::string& executableFolder) {
    return IsInstalledCopy(executableFolder) ? "" : executableFolder;
}

std::string DefaultSaveFolder() {
    // An installed copy passes an empty own folder, which leaves the choice of folder to
    // core::DefaultSaveFolder.
    return core::DefaultSaveFolder(OwnFolder(core::ExecutableFolder()));
}

std::string ResourceFolder(const std::string& executableFolder) {
    if (!IsInstalledCopy(executableFolder)) {
        return core::WithTrailingSlash(executableFolder);
    }
    // Shown to the user (the help's path): without the "bin/.." detour.
    return core::WithTrailingSlash(
        std::filesystem::path(ShareFolder(executableFolder)).lexically_normal().string());
}

std::string HelpPage(const std::string& resourceFolder, TLanguage language) {
    return core::WithTrailingSlash(resourceFolder) +
           (language == TLanguage::en ? "help/index.en.html" : "help/index.html");
}

std::string TranslationsFolder(const std::string& resourceFolder) {
    return core::WithTrailingSlash(resourceFolder) + "translations/";
}

}  // namespace korvel::app
