#pragma once

#include <map>
#include <string>
#include <vector>

namespace korvel::test {

// What a program left: its exit status (-1 when it did not exit normally),
// its standard output and its standard error. A program still running at
// its time limit is killed and `timedOut` is set.
struct CommandResult {
    int status = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs `argv` with `environment` changed (an empty value unsets the name),
// ended by SIGKILL after `seconds`; standard input is /dev/null.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment = {},
                         int seconds = 60);

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace korvel::test
