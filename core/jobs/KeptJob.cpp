#include "core/jobs/KeptJob.h"

#include <filesystem>

namespace korvel::core {

std::string KeptJob::Load(Missing missing) {
    std::error_code ignored;
    if (missing == Missing::NewJob &&
        !std::filesystem::exists(std::filesystem::symlink_status(path_, ignored))) {
        return "";  // a new job
    }
    auto read = ReadJobFile(path_);
    if (!read.job) {
        return read.error;
    }
    existing_ = std::move(read.job);
    return "";
}

void KeptJob::Attach(SearchSession& session, platform::Dispatcher& dispatcher) {
    timer_ = std::make_unique<PostingTimer>(dispatcher, JobKeeper::kInterval);
    keeper_ = std::make_unique<JobKeeper>(session, path_, *timer_, report_);
}

bool KeptJob::Resume() {
    return existing_ && keeper_ && keeper_->Resume(*existing_);
}

void KeptJob::StartKeeping() {
    if (keeper_) {
        keeper_->Save();
        keeper_->StartKeeping();
    }
}

bool KeptJob::Save() {
    return keeper_ && keeper_->Save();
}

void KeptJob::HoldCrawl() {
    if (keeper_) {
        keeper_->HoldCrawl();
    }
}

bool KeptJob::Finish() {
    const bool saved = !keeper_ || keeper_->Save();
    refusedRows_ = RefusedRows();
    keeper_.reset();
    timer_.reset();
    return saved;
}

}  // namespace korvel::core
