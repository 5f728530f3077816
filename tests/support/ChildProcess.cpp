/*
 * Runs a peer program for a test as a forked child in a process group of its own, with stdout and
 * stderr sent to a log file and stdin read from /dev/null. Stop, which the destructor calls, ends
 * the whole group. Running and Stop reap the child with waitpid and then set the pid to -1, so any
 * later call does nothing. The free functions pick a loopback port, poll it until a server
 * accepts, search PATH for a program, and make, read, write and remove the temporary files that
 * the server wrappers use.
 */
#include "ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvel::test {

ChildProcess::ChildProcess(std::vector<std::string> argv, std::string logFile) {
    // execv needs a null-terminated array of char*. These pointers point into the strings of the
    // by-value `argv`, which lives until the exec.
    std::vector<char*> args;
    for (auto& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + argv.at(0));
    }
    // In the child, a log or /dev/null that cannot be opened leaves the inherited descriptor in
    // place. setpgid(0, 0) makes the child a group leader whose group id equals its pid, which
    // lets Stop signal -pid_. A failed execv leaves through _exit with 127, so the stream buffers
    // and atexit handlers copied by fork do not run.
    if (pid_ == 0) {
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, 0);
        }
        ::setpgid(0, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running() {
    // Zero or negative means the child was never started or was already reaped.
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. A return of pid_ means the child has
    // exited and is now reaped, so the pid is cleared and never waited on or signalled again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    // The direct signal to pid_ still reaches the child if it has not yet made its own group. 100
    // polls at 20 ms give it about two seconds before SIGKILL and a blocking waitpid.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::uint16_t FreeLoopbackPort() {
    // Binding to port 0 lets the kernel choose an unused port, which getsockname reports. The
    // socket is closed before returning, so the port can still be taken before the server binds
    // it.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool WaitForPort(std::uint16_t port, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each try uses a fresh socket and a blocking connect. A refused connect means nothing listens
    // yet, so it sleeps 20 ms. The steady_clock deadline does not move with wall-clock changes.
    while (std::chrono::steady_clock::now() < deadline) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool open =
            ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (open) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The fixed folders come after PATH, so a PATH entry wins. For example, PATH '/opt/bin' gives
    // '/opt/bin:/usr/sbin:/sbin:/usr/bin'. Empty entries, such as those from '::' or an unset
    // PATH, are skipped and not read as the current folder.
    path += ":/usr/sbin:/sbin:/usr/bin";
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

std::string MakeTempDir(const std::string& prefix) {
    // mkdtemp replaces the six X's in place in the string's buffer, so the returned pattern is the
    // path of the created folder.
    std::string pattern =
        (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return pattern;
}

void RemoveTree(const std::string& path) {
    // Errors are dropped, so a missing folder is no failure.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace korvel::test
