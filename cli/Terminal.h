#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace korvel::cli {

// What korvel-cli writes for people and scripts, through one place so that
// the status line at the foot of a terminal is never broken: before a row
// or a message is written the line is cleared, and it is drawn again after.
// Off a terminal, or with --quiet, there is no status line. Any thread.
class Terminal {
public:
    static Terminal& Instance();

    // From the options: `statusLine` when stderr is a terminal and the
    // output is for people; `quiet` leaves out notes.
    void Configure(bool statusLine, bool quiet);
    bool Quiet() const;
    bool StatusLineShown() const;

    // `text` and a line end on `stream` (stdout for rows, stderr for
    // messages), above the status line.
    void Line(std::FILE* stream, const std::string& text);
    // A line for people on stderr (progress, the summary of a good run);
    // left out with --quiet.
    void Note(const std::string& text);
    // The status line's new text, drawn at once.
    void Status(const std::string& text);
    // Removes the status line (before the summary).
    void EndStatus();

private:
    void ClearLocked();
    void DrawLocked();

    mutable std::mutex mutex_;
    bool statusLine_ = false;
    bool quiet_ = false;
    bool drawn_ = false;
    std::string status_;
};

// "korvel-cli scan: TEXT" on stderr through the terminal, passwords in
// addresses masked.
void PrintMessage(const std::string& text);

}  // namespace korvel::cli
