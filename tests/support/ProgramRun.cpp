/*
 * Runs a program in a child process with its output sent to two files, waiting in 20 ms polls
 * until it exits or its time runs out, and reports its exit code and the text of both files.
 */
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/support/ChildProcess.h"

namespace korvel::test {

using namespace std::chrono_literals;

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                      std::chrono::seconds limit, const std::function<void(pid_t)>& meanwhile) {
    const std::string outFile = folder + "/stdout.txt";
    const std::string errFile = folder + "/stderr.txt";
    // Everything the child needs is made before fork: it only opens,
    // duplicates and executes.
    std::vector<std::string> args = argv;
    // execv needs a null-terminated array of char pointers; these point into args, so args must
    // stay unchanged until the exec.
    std::vector<char*> raw;
    for (std::string& arg : args) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child, a failed execv ends it with 127, which the parent then reports as the exit
    // code.
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    if (meanwhile) {
        meanwhile(pid);
    }
    ProgramRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << raw[0] << " did not end in time";
            run.err = std::string(raw[0]) + " did not end in time\n";
            return run;
        }
        std::this_thread::sleep_for(20ms);
    }
    // A program ended by signal 9 reports 137; a normal exit reports its own status.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    return run;
}

}  // namespace korvel::test
