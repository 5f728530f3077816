#include "tests/hostile/PeakMemory.h"

#include <fstream>
#include <string>

namespace korvel::test {

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in KiB; 0 when absent.
std::int64_t StatusKiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stoll(line.substr(name.size() + 1));
        }
    }
    return 0;
}

}  // namespace

bool PeakMemory::Start() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // resets VmHWM to the present resident size
    clear.close();
    startKiB_ = StatusKiB("VmRSS");
    return clear.good() && startKiB_ > 0;
}

std::int64_t PeakMemory::GrowthMiB() const {
    return (StatusKiB("VmHWM") - startKiB_) / 1024;
}

bool PeakMemory::Measurable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

}  // namespace korvel::test
