#include "platform/browser/BrowserProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvel::platform::browser {

namespace {

bool IsExecutable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 &&
           !std::filesystem::is_directory(path);
}

constexpr std::string_view kProfilePrefix = "korvel-browser-";

std::string TemporaryRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : "/tmp";
}

// The profile's folder carries the program's process id, so that a later
// search can tell a folder whose program is gone.
std::string TemporaryFolder() {
    std::string pattern = TemporaryRoot() + "/" + std::string(kProfilePrefix) +
                          std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (::mkdtemp(text.data()) == nullptr) {
        return {};
    }
    return text.data();
}

// The process id in a profile folder's name ("korvel-browser-PID-XXXXXX"),
// or 0 when the name is not one of ours.
pid_t ProfileOwner(std::string_view name) {
    if (!name.starts_with(kProfilePrefix)) {
        return 0;
    }
    name.remove_prefix(kProfilePrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name.size() - dash != 7) {
        return 0;
    }
    pid_t pid = 0;
    const auto [end, failure] = std::from_chars(name.data(), name.data() + dash, pid);
    return failure == std::errc() && end == name.data() + dash && pid > 0 ? pid : 0;
}

// A program killed with SIGKILL takes its browser along (the parent-death
// signal) but cannot remove the profile: the next launch removes the
// profiles of this user whose program is gone. Only real folders are
// removed, never what a link points to.
void RemoveOrphanedProfiles() {
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(TemporaryRoot(), failure)) {
        const std::string path = entry.path().string();
        const pid_t owner = ProfileOwner(entry.path().filename().string());
        struct stat info {};
        if (owner == 0 || owner == ::getpid() || ::lstat(path.c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
            continue;
        }
        if (::kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
}

}  // namespace

std::string FindBrowserExecutable() {
    if (const char* chosen = std::getenv("KORVEL_BROWSER"); chosen != nullptr && *chosen != '\0') {
        return IsExecutable(chosen) ? std::string(chosen) : std::string();
    }
    // Debian's program itself first: the command in /usr/bin is a shell
    // script that does not exec it, and the parent-death signal would reach
    // only the shell.
    const std::string debian = std::string("/usr/lib/chromium/") + kBrowserPackage;
    if (IsExecutable(debian)) {
        return debian;
    }
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        std::string_view rest = path;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string folder(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            const std::string candidate = (folder.empty() ? "." : folder) + "/" + kBrowserPackage;
            if (IsExecutable(candidate)) {
                return candidate;
            }
        }
    }
    return {};
}

BrowserProcess::~BrowserProcess() {
    Kill();
}

bool BrowserProcess::Launch(const std::string& executable,
                            const std::vector<std::string>& arguments, std::string& error) {
    Kill();
    RemoveOrphanedProfiles();
    profile_ = TemporaryFolder();
    if (profile_.empty()) {
        error = std::string("cannot make a temporary folder for the browser's profile (") +
                std::strerror(errno) + ")";
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("cannot make the browser's pipe (") + std::strerror(errno) + ")";
        Kill();
        return false;
    }
    std::vector<std::string> words{executable, "--remote-debugging-pipe",
                                   "--user-data-dir=" + profile_};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    // Between fork and exec only async-signal-safe calls.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);  // the program ended before the signal was asked for
        }
        // dup2 clears close-on-exec on the copies.
        if (::dup2(pair[1], 3) < 0 || ::dup2(pair[1], 4) < 0) {
            ::_exit(127);
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            // The browser's own chatter is no business of the program's output.
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pair[1]);
    if (pid < 0) {
        error = std::string("cannot start ") + executable + " (" + std::strerror(errno) + ")";
        ::close(pair[0]);
        Kill();
        return false;
    }
    // Also from here, so that a kill of the group cannot come before the
    // child has made it.
    ::setpgid(pid, pid);
    pid_ = pid;
    socket_ = pair[0];
    return true;
}

void BrowserProcess::Kill() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (!profile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile_, ignored);
        profile_.clear();
    }
}

}  // namespace korvel::platform::browser
