/*
 * All three methods take one mutex, so each fed key either waits in early_ or reaches the attached
 * sink.
 */
#include "core/downloads/PassFeed.h"

namespace korvel::core {

bool PassFeed::Feed(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    if (!sink_) {
        early_.push_back(key);
        return true;
    }
    return sink_(key);
}

void PassFeed::Attach(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    // Early keys reach the sink under the lock, in the order they were fed.
    for (const auto key : early_) {
        sink_(key);
    }
    early_.clear();
}

void PassFeed::Detach() {
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
    closed_ = true;
}

}  // namespace korvel::core
