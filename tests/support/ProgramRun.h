#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korvel::test {

// What a program run from a test left behind.
struct ProgramRun {
    int exitCode = -1;  // 128 + signal when a signal ended it, -1 when it was killed
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] a path) with its stdout and stderr caught in
// `folder`/stdout.txt and `folder`/stderr.txt. `meanwhile`, when given, runs
// once the program has started, with its process id. A run that outlasts
// `limit` is killed and fails the test.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                      std::chrono::seconds limit,
                      const std::function<void(pid_t)>& meanwhile = nullptr);

}  // namespace korvel::test
