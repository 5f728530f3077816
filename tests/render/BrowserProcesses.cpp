#include "tests/render/BrowserProcesses.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace korvel::test {

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A process that has ended but is not reaped yet is gone for this purpose.
bool IsZombie(const std::string& folder) {
    const std::string stat = ReadWhole(folder + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

}  // namespace

std::vector<pid_t> MarkedProcesses(const std::string& mark) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string folder = entry.path().string();
        const std::string environment = ReadWhole(folder + "/environ");
        // Each variable ends with a NUL.
        if (environment.find(mark + '\0') != std::string::npos &&
            (environment.rfind(mark + '\0', 0) == 0 ||
             environment.find('\0' + mark + '\0') != std::string::npos) &&
            !IsZombie(folder)) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

std::vector<pid_t> MarkedBrowsers(const std::string& mark) {
    std::vector<pid_t> browsers;
    for (const pid_t pid : MarkedProcesses(mark)) {
        const std::string command = ReadWhole("/proc/" + std::to_string(pid) + "/cmdline");
        // The browser itself, not its renderers and other helpers.
        if (command.find("chromium-headless-shell") != std::string::npos &&
            command.find("--remote-debugging-pipe") != std::string::npos &&
            command.find("--type=") == std::string::npos) {
            browsers.push_back(pid);
        }
    }
    return browsers;
}

bool WaitNoMarkedProcess(const std::string& mark, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!MarkedProcesses(mark).empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

pid_t WaitMarkedBrowser(const std::string& mark, std::chrono::milliseconds limit, pid_t except) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (const pid_t pid : MarkedBrowsers(mark)) {
            if (pid != except) {
                return pid;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace korvel::test
