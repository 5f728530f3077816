/*
 * Hands keys to a running pass. Keys fed before Attach are held and passed on when Attach comes,
 * and after Detach every Feed returns false.
 */
#include "core/PassFeed.h"

#include "core/ParallelPass.h"

namespace korvel::core {

bool PassFeed::Feed(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    if (pass_ == nullptr) {
        early_.push_back(key);
        return true;
    }
    // The pass's Add decides the result.
    return pass_->Add(key);
}

void PassFeed::Attach(ParallelPass& pass) {
    std::lock_guard lock(mutex_);
    pass_ = &pass;
    for (const auto key : early_) {
        pass.Add(key);
    }
    early_.clear();
}

void PassFeed::Detach() {
    std::lock_guard lock(mutex_);
    pass_ = nullptr;
    closed_ = true;
}

}  // namespace korvel::core
