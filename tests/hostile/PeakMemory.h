#pragma once

#include <cstdint>

namespace korvel::test {

// The growth of this process's peak resident memory over a span of work,
// from the kernel's high-water mark (reset at the start of the span).
class PeakMemory {
public:
    // Resets the high-water mark; false when the kernel does not allow it.
    bool Start();
    // Peak resident memory since Start, minus the resident memory at Start, in MiB.
    std::int64_t GrowthMiB() const;

    // Sanitizers keep freed memory in quarantine, so the peak says nothing
    // about what the program holds: memory bounds are checked only without them.
    static bool Measurable();

private:
    std::int64_t startKiB_ = 0;
};

}  // namespace korvel::test
