#include "scanner/ResultsFile.h"

namespace korvel::scanner {

TResultsFile::~TResultsFile() {
    Close();
}

bool TResultsFile::Create(const std::string& FileName) {
    Close();
    fileName_ = FileName;
    // Binary mode: the CR LF line ends are written as they stand.
    file_ = std::fopen(FileName.c_str(), "wb");
    return file_ != nullptr;
}

bool TResultsFile::WriteLine(const std::string& Line) {
    if (file_ == nullptr) {
        return false;
    }
    const std::string text = Line + "\r\n";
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
