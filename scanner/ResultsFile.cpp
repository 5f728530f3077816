#include "scanner/ResultsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "scanner/UrlMasking.h"

namespace korvel::scanner {

TResultsFile::~TResultsFile() {
    Close();
}

bool TResultsFile::Create(const std::string& FileName) {
    Close();
    fileName_ = FileName;
    // The owner's only when made: the lines are addresses of the user's
    // search, some with a user name. An existing file keeps its mode.
    const int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // Binary mode: the CR LF line ends are written as they stand.
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
    }
    return file_ != nullptr;
}

bool TResultsFile::WriteLine(const std::string& Line) {
    if (file_ == nullptr) {
        return false;
    }
    // A password written in a found address is never stored.
    const std::string text = MaskUrlPasswords(Line) + "\r\n";
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

bool TResultsFile::Close() {
    if (file_ == nullptr) {
        return true;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return flushed && closed;
}

}  // namespace korvel::scanner
