#pragma once

#include <map>
#include <mutex>
#include <string>

namespace korvel::test {

// Counts the failed look-ups in libcurl's trace lines of a connection share.
// libcurl may write its failure line twice for one look-up; a repeat from the
// same transfer with nothing between is not counted.
class LookupCounter {
public:
    void Line(const void* transfer, const std::string& line) {
        std::lock_guard lock(mutex_);
        trace_ += line + "\n";
        if (line.find("Could not resolve host") != std::string::npos &&
            lastLine_[transfer] != line) {
            ++failures_;
        }
        lastLine_[transfer] = line;
    }
    int Failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    std::string Trace() const {
        std::lock_guard lock(mutex_);
        return trace_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        failures_ = 0;
        trace_.clear();
        lastLine_.clear();
    }

private:
    mutable std::mutex mutex_;
    int failures_ = 0;
    std::string trace_;
    std::map<const void*, std::string> lastLine_;
};

}  // namespace korvel::test
