#pragma once

#include <CLI/CLI.hpp>

#include <functional>

#include "core/settings/OptionTable.h"

namespace korvel::cli {

// Adds the option table's row of `name` ("--rate") to the command, with its
// value name and its help (default and unit included); `take` gets each
// value as the row's parser read it, and a value the row refuses is a usage
// error naming the option and what it takes.
CLI::Option* AddTableOption(CLI::App& command, const char* name,
                            std::function<void(const core::OptionValue& value)> take);

}  // namespace korvel::cli
