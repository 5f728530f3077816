#pragma once

#include <string>

#include "core/Settings.h"

namespace korvel::core {

// The settings in "Config.ini", an INI file in the given folder. Nothing is
// cached: every read loads the file and every write replaces it at once
// (written to a temporary file beside it, then renamed over it, so that a
// reader on another thread sees the old file or the new one, never half).
// Section and key names match without regard to ASCII case; a value reads
// as at most 2047 characters.
class SettingsFile : public Settings {
public:
    static constexpr const char* kFileName = "Config.ini";
    static constexpr std::size_t kMaxValueLength = 2047;

    explicit SettingsFile(const std::string& folder);

    const std::string& Path() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;

private:
    std::string path_;
};

}  // namespace korvel::core
