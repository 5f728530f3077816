/*
 * Makes a temporary folder holding a site folder served by Nginx and an empty save folder. The
 * initializers depend on folder_ being declared before root_ and save_.
 */
#include "tests/support/NginxSite.h"

#include <filesystem>

#include "tests/support/ChildProcess.h"

namespace korvel::test {

NginxSite::NginxSite(const std::string& prefix)
    : folder_(MakeTempDir(prefix)), root_(folder_ + "/site"), save_(folder_ + "/save") {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(save_);
    nginx_ = std::make_unique<Nginx>(root_);
}

NginxSite::~NginxSite() {
    nginx_.reset();
    RemoveTree(folder_);
}

void NginxSite::Add(const std::string& path, const std::string& body) const {
    // `path` is appended to the root as is, so it must start with '/'.
    const std::string file = root_ + path;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteFile(file, body);
}

}  // namespace korvel::test
