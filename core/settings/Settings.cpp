/*
 * Reads integers through the shared text rule, and clamps Parallel to a usable count.
 */
#include "core/settings/Settings.h"

#include "core/settings/IntegerText.h"

namespace korvel::core {

int Settings::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    return ReadIntegerText(ReadString(section, key, ""), fallback);
}

int Settings::ParallelDownloads() const {
    const int value = ReadInteger(kSection, kParallel, kMinParallel);
    if (value < kMinParallel) {
        return kMinParallel;
    }
    // Clamping means 0 gives 1 and 40 gives 16.
    return value > kMaxParallel ? kMaxParallel : value;
}

}  // namespace korvel::core
