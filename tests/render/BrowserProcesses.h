#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvel::test {

// The processes whose environment holds `mark` (a "NAME=value" that a test
// gave the program it ran; the browser and its helpers inherit it).
std::vector<pid_t> MarkedProcesses(const std::string& mark);
// The marked processes that run the headless browser's program.
std::vector<pid_t> MarkedBrowsers(const std::string& mark);
// Waits until no process holds `mark`; false when some still do at `limit`.
bool WaitNoMarkedProcess(const std::string& mark, std::chrono::milliseconds limit);
// Waits until a marked browser runs other than `except`; its pid, or -1 at `limit`.
pid_t WaitMarkedBrowser(const std::string& mark, std::chrono::milliseconds limit,
                        pid_t except = -1);

}  // namespace korvel::test
