#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

#include "core/settings/OptionTable.h"

namespace korvel::cli {

// Adds the option table's row of `name` ("--rate") to the command, with its
// value name and its help (default and unit included); `take` gets each
// value as the row's parser read it, and a value the row refuses is a usage
// error naming the option and what it takes.
// `shortName` ("-q") is another name of the option.
CLI::Option* AddTableOption(CLI::App& command, const char* name,
                            std::function<void(const core::OptionValue& value)> take,
                            const char* shortName = nullptr);

// An option added by AddTableOption whose row has a Config.ini key: the
// settings file gives it a value when the command line does not.
struct KeyedOption {
    const core::OptionRow* row;
    const CLI::Option* option;
    std::function<void(const core::OptionValue& value)> take;
};
// Those of `command`, in the order they were added.
std::vector<KeyedOption> KeyedOptionsOf(const CLI::App& command);

}  // namespace korvel::cli
