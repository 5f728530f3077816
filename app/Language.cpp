/*
 * Maps language codes to the enum and picks the interface language from the command line or the
 * stored setting.
 */
#include "app/Language.h"

#include <string>

#include "core/engine/TextRules.h"
#include "core/settings/Settings.h"

namespace korvel::app {

std::optional<TLanguage> ParseLanguage(std::string_view text) {
    // Lower-cased first, so "EN" and "Zh" are accepted too.
    const std::string code = core::AsciiLowerCase(text);
    if (code == "en") {
        return TLanguage::en;
    }
    if (code == "zh") {
        return TLanguage::zh;
    }
    return std::nullopt;
}

const char* LanguageCode(TLanguage language) {
    return language == TLanguage::en ? "en" : "zh";
}

TLanguage ChooseLanguage(std::optional<TLanguage> commandLine, const core::Settings& settings) {
    if (commandLine) {
        return *commandLine;
    }
    const std::string stored =
        settings.ReadString(core::Settings::kSection, core::Settings::kLanguage, "");
    // A stored value other than en or zh gives Chinese.
    return ParseLanguage(stored).value_or(TLanguage::zh);
}

}  // namespace korvel::app
