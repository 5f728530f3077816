#include "cli/TableOption.h"

#include <string>
#include <utility>
#include <vector>

namespace korvel::cli {

CLI::Option* AddTableOption(CLI::App& command, const char* name,
                            std::function<void(const core::OptionValue& value)> take) {
    const core::OptionRow& row = core::OptionRowOf(name);
    if (row.kind == core::OptionKind::flag) {
        // A flag turns its setting from its default: on, or off for one on by default.
        const bool given = row.defaultText != "1";
        return command.add_flag_callback(
            name, [take = std::move(take), given] { take(given); }, core::OptionHelp(row));
    }
    // Parsed here, once: the value reaches the options already typed.
    CLI::Option* option = command.add_option_function<std::vector<std::string>>(
        name,
        [&row, take = std::move(take)](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
                core::ParsedOption parsed = core::ParseOption(row, text);
                if (!parsed.value) {
                    throw CLI::ValidationError(row.option, parsed.error);
                }
                take(*parsed.value);
            }
        },
        core::OptionHelp(row));
    option->expected(1);
    if (row.kind == core::OptionKind::choice) {
        // "{all,site,path}", as --help shows a choice.
        option->type_name(std::string("{") + row.choices + "}");
    } else {
        option->type_name(row.valueName);
    }
    if (row.kind == core::OptionKind::list) {
        option->delimiter(',');
    }
    // A header may be given again and again; any other option's last value counts.
    option->multi_option_policy(row.kind == core::OptionKind::headerLine ||
                                        row.kind == core::OptionKind::list
                                    ? CLI::MultiOptionPolicy::TakeAll
                                    : CLI::MultiOptionPolicy::TakeLast);
    return option;
}

}  // namespace korvel::cli
