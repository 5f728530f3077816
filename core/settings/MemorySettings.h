#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/settings/Settings.h"

namespace korvel::core {

// Settings held in memory, for the command line (its options stand for the
// settings file) and for programs that keep no file. Same name matching and
// integer rule as the file; safe to read from any thread.
class MemorySettings : public Settings {
public:
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;

private:
    static std::string Name(const std::string& section, const std::string& key);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

}  // namespace korvel::core
