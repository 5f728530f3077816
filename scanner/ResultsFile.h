#pragma once

#include <cstdio>
#include <string>

namespace korvel::scanner {

// The scan's results file: one line per reported link, each ended by CR LF,
// a password written in an address shown as "***". A new file is made
// readable by its owner only (mode 0600).
// Every operation says whether it worked; the caller decides what a failure
// means for the scan.
class TResultsFile {
public:
    TResultsFile() = default;
    ~TResultsFile();
    TResultsFile(const TResultsFile&) = delete;
    TResultsFile& operator=(const TResultsFile&) = delete;

    // Creates the file, emptying an existing one. False when it cannot be
    // created; the file stays closed then.
    bool Create(const std::string& FileName);
    bool IsOpen() const { return file_ != nullptr; }
    // The name given to the last Create.
    const std::string& FileName() const { return fileName_; }

    // Appends Line and CR LF. False when the write failed.
    bool WriteLine(const std::string& Line);
    // Flushes and closes; the file counts as closed afterwards whatever the
    // result. False when the flush or the close failed.
    bool Close();

private:
    std::FILE* file_ = nullptr;
    std::string fileName_;
};

}  // namespace korvel::scanner
