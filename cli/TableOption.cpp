#include "cli/TableOption.h"

#include <string>
#include <utility>
#include <vector>

namespace korvel::cli {

namespace {

// Every keyed option of the program, with its command.
std::vector<std::pair<const CLI::App*, KeyedOption>>& KeyedOptions() {
    static std::vector<std::pair<const CLI::App*, KeyedOption>> options;
    return options;
}

void Remember(const CLI::App& command, const core::OptionRow& row, const CLI::Option* option,
              const std::function<void(const core::OptionValue& value)>& take) {
    if (row.key != nullptr) {
        KeyedOptions().push_back({&command, KeyedOption{&row, option, take}});
    }
}

}  // namespace

std::vector<KeyedOption> KeyedOptionsOf(const CLI::App& command) {
    std::vector<KeyedOption> options;
    for (const auto& [owner, option] : KeyedOptions()) {
        if (owner == &command) {
            options.push_back(option);
        }
    }
    return options;
}

CLI::Option* AddTableOption(CLI::App& command, const char* name,
                            std::function<void(const core::OptionValue& value)> take,
                            const char* shortName) {
    const core::OptionRow& row = core::OptionRowOf(name);
    const std::string names = shortName == nullptr ? name : std::string(shortName) + "," + name;
    if (row.kind == core::OptionKind::flag) {
        // A flag turns its setting from its default: on, or off for one on by default.
        const bool given = row.defaultText != "1";
        CLI::Option* flag = command.add_flag_callback(
            names, [take, given] { take(given); }, core::OptionHelp(row));
        Remember(command, row, flag, take);
        return flag;
    }
    // Parsed here, once: the value reaches the options already typed.
    CLI::Option* option = command.add_option_function<std::vector<std::string>>(
        names,
        [&row, take](const std::vector<std::string>& texts) {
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
    Remember(command, row, option, take);
    return option;
}

}  // namespace korvel::cli
