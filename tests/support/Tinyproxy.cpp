/*
 * Starts tinyproxy as a child process from a config written into a fresh temporary folder, on a
 * loopback port and optionally with Basic authentication, and removes the folder after releasing
 * the process.
 */
#include "Tinyproxy.h"

#include <stdexcept>

namespace korvel::test {

Tinyproxy::Tinyproxy(const std::string& user, const std::string& password) {
    const std::string program = FindProgram("tinyproxy");
    if (program.empty()) {
        throw std::runtime_error("tinyproxy is not installed");
    }
    folder_ = MakeTempDir("korvel-tinyproxy");
    port_ = FreeLoopbackPort();
    std::string config = "Port " + std::to_string(port_) +
                         "\n"
                         "Listen 127.0.0.1\n"
                         "Timeout 30\n"
                         "MaxClients 20\n"
                         "Allow 127.0.0.1\n"
                         "LogLevel Info\n"
                         "LogFile \"" +
                         folder_ + "/tinyproxy.log\"\n";
    // The BasicAuth line is written only when a user name is given, with the password following it
    // unquoted.
    if (!user.empty()) {
        config += "BasicAuth " + user + " " + password + "\n";
    }
    WriteFile(folder_ + "/tinyproxy.conf", config);
    // -d keeps it in the foreground, so that it ends with the test.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{program, "-d", "-c", folder_ + "/tinyproxy.conf"},
        folder_ + "/stderr.log");
    // Fails when the port does not answer within ten seconds, quoting the proxy's stderr.
    if (!WaitForPort(port_, std::chrono::seconds(10))) {
        throw std::runtime_error("tinyproxy did not start: " + ReadFile(folder_ + "/stderr.log"));
    }
}

// The child process object is destroyed before the folder holding its config and logs is removed.
Tinyproxy::~Tinyproxy() {
    process_.reset();
    RemoveTree(folder_);
}

std::string Tinyproxy::Log() const {
    return ReadFile(folder_ + "/stderr.log") + ReadFile(folder_ + "/tinyproxy.log");
}

}  // namespace korvel::test
