#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace korvel::test {

// Runs korvel-cli (KORVEL_CLI, set by the test target) with `args`; see
// RunProgram for `folder`, `limit` and `meanwhile`.
inline ProgramRun RunCli(const std::vector<std::string>& args, const std::string& folder,
                         std::chrono::seconds limit = std::chrono::seconds(60),
                         const std::function<void(pid_t)>& meanwhile = nullptr) {
    std::vector<std::string> argv{KORVEL_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, folder, limit, meanwhile);
}

}  // namespace korvel::test
