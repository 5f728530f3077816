/*
 * Keeps settings in a map guarded by a mutex. Each key is the lowercased text "section\nkey", so
 * names match case-insensitively and several threads can read and write.
 */
#include "core/settings/MemorySettings.h"

#include "platform/AsciiText.h"

namespace korvel::core {

std::string MemorySettings::Name(const std::string& section, const std::string& key) {
    // Example: ("StartUp", "Level") becomes "startup\nlevel". The newline keeps the section and
    // the key apart.
    return platform::AsciiLowerCase(section + '\n' + key);
}

std::string MemorySettings::ReadString(const std::string& section, const std::string& key,
                                       const std::string& fallback) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(Name(section, key));
    return found == values_.end() ? fallback : found->second;
}

void MemorySettings::WriteString(const std::string& section, const std::string& key,
                                 const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[Name(section, key)] = value;
}

}  // namespace korvel::core
