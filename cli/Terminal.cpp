#include "cli/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "core/engine/ScanEngine.h"

namespace korvel::cli {

namespace {

// The columns of the terminal on stderr; a status line one shorter never
// wraps, so "\r" always finds its start.
std::size_t Columns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

Terminal& Terminal::Instance() {
    static Terminal terminal;
    return terminal;
}

void Terminal::Configure(bool statusLine, bool quiet) {
    std::lock_guard lock(mutex_);
    statusLine_ = statusLine && !quiet;
    quiet_ = quiet;
}

bool Terminal::Quiet() const {
    std::lock_guard lock(mutex_);
    return quiet_;
}

bool Terminal::StatusLineShown() const {
    std::lock_guard lock(mutex_);
    return statusLine_;
}

void Terminal::Line(std::FILE* stream, const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearLocked();
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    // A reader at the other end of a pipe sees each line at once.
    std::fflush(stream);
    DrawLocked();
}

void Terminal::Note(const std::string& text) {
    if (!Quiet()) {
        Line(stderr, text);
    }
}

void Terminal::Status(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!statusLine_) {
        return;
    }
    status_ = text;
    DrawLocked();
}

void Terminal::EndStatus() {
    std::lock_guard lock(mutex_);
    ClearLocked();
    status_.clear();
}

void Terminal::ClearLocked() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

void Terminal::DrawLocked() {
    if (!statusLine_ || status_.empty()) {
        return;
    }
    const std::size_t width = Columns() - 1;
    std::string shown = status_;
    if (shown.size() > width) {
        shown.resize(width);
        // Not half a character: its lead byte goes with the cut bytes.
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0x80) != 0) {
            const bool lead = (static_cast<unsigned char>(shown.back()) & 0xC0) == 0xC0;
            shown.pop_back();
            if (lead) {
                break;
            }
        }
    }
    std::fprintf(stderr, "\r%s\033[K", shown.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void PrintMessage(const std::string& text) {
    Terminal::Instance().Line(stderr, "korvel-cli scan: " + core::MaskUrlPasswords(text));
}

}  // namespace korvel::cli
