#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvel::platform::browser {

// One headless browser process, driven through a pipe: its fds 3 and 4 are
// one end of a socket pair (it reads on 3 and writes on 4), and the other
// end stays here. The process leads a process group of its own, so that the
// whole tree (its renderers included) goes at once, and it gets SIGKILL when
// the thread that launched it ends, so that it never outlives the program,
// not even after a kill -9. Its profile lives in a temporary folder that
// Kill removes; the folder of a program killed with SIGKILL is removed by
// the next launch.
//
// Launch on the thread that stays as long as the process is wanted (the
// parent-death signal is tied to that thread).
class BrowserProcess {
public:
    BrowserProcess() = default;
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // Starts `executable` with `arguments` (the pipe and profile switches are
    // added here). False, with `error` naming the program, when it could not.
    bool Launch(const std::string& executable, const std::vector<std::string>& arguments,
                std::string& error);
    // The socket that talks to the browser; -1 when not running.
    int Socket() const { return socket_; }
    pid_t Pid() const { return pid_; }
    // Ends the process group, reaps the process, closes the socket and
    // removes the profile. Safe to call more than once.
    void Kill();

private:
    pid_t pid_ = -1;
    int socket_ = -1;
    std::string profile_;
};

// The browser program to run: $KORVEL_BROWSER when set, else
// chromium-headless-shell where Debian installs it or on PATH. Empty when
// none is there.
std::string FindBrowserExecutable();
// The Debian package that brings the browser, for messages.
inline constexpr const char* kBrowserPackage = "chromium-headless-shell";

}  // namespace korvel::platform::browser
