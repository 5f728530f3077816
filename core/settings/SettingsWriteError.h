#pragma once

#include <stdexcept>
#include <string>

namespace korvel::core {

// A settings write that the file system refused: "Unable to write to " and
// the settings file's path. The window lets it reach the general error
// report; the writes after it in that handler are skipped. The system's
// reason is kept apart for logs.
class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const std::string& path, std::string cause = "")
        : std::runtime_error("Unable to write to " + path), path_(path), cause_(std::move(cause)) {}

    const std::string& Path() const { return path_; }
    const std::string& Cause() const { return cause_; }

private:
    std::string path_;
    std::string cause_;
};

}  // namespace korvel::core
