#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::test {

// A peer program (nginx, tinyproxy, an FTP server) run by a test. Its output
// goes to `logFile`; the destructor ends it (SIGTERM, then SIGKILL).
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, std::string logFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running();
    void Stop();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(std::uint16_t port, std::chrono::milliseconds limit);
// Full path of a program on PATH or in /usr/sbin, or "" when absent.
std::string FindProgram(const std::string& name);
// A fresh folder under the system's temporary folder; removed by the caller.
std::string MakeTempDir(const std::string& prefix);
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace korvel::test
