/*
 * Keeps settings in a mutex-guarded map keyed by section and key joined with a newline and folded
 * to lower case, so lookups ignore ASCII case.
 */
#include "core/MemorySettings.h"

namespace korvel::core {

std::string MemorySettings::Name(const std::string& section, const std::string& key) {
    std::string name = section + '\n' + key;
    for (char& c : name) {
        // Only ASCII letters are folded; other bytes, such as UTF-8, stay as they are.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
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
