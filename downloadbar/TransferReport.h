#pragma once

#include <cstdint>
#include <functional>

namespace korvel::downloadbar {

// How a transfer tells the bar about its progress, on the download's thread.
struct TransferReport {
    // The body starts; `maximum` is the number of bytes expected (0: unknown).
    std::function<void(std::int64_t maximum)> started;
    // A block was written; `position` counts the bytes of this call.
    std::function<void(std::int64_t position, std::int64_t maximum)> progressed;
};

}  // namespace korvel::downloadbar
