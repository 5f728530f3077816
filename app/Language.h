#pragma once

#include <optional>
#include <string_view>

namespace korvel::core {
class Settings;
}

namespace korvel::app {

// The interface's language. Chinese is the program's own: its texts are the
// sources, and English is a translation of them.
enum class TLanguage { zh, en };

// "en" or "zh", ASCII case ignored; anything else is no language.
std::optional<TLanguage> ParseLanguage(std::string_view text);
const char* LanguageCode(TLanguage language);

// The command line's choice, else the Language setting, else Chinese:
// the system's locale plays no part.
TLanguage ChooseLanguage(std::optional<TLanguage> commandLine, const core::Settings& settings);

}  // namespace korvel::app
