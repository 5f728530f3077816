#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace korvel::cli {

// Each sub-command registers its options on `app` and returns the routine
// that runs it once the command line has been parsed; the routine's result
// is the process exit code.
using CommandRunner = std::function<int()>;

CommandRunner AddScanCommand(CLI::App& app);
CommandRunner AddFetchCommand(CLI::App& app);

}  // namespace korvel::cli
