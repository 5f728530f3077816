/*
 * Reads an existing job file and keeps the search saved into it. The calls go in order: Load, then
 * Attach, then Resume or StartKeeping, and Finish last. Attach builds a JobKeeper whose saves are
 * driven by a PostingTimer.
 */
#include "cli/ScanJob.h"

#include <cstdio>
#include <filesystem>

namespace korvel::cli {

std::string ScanJob::Load() {
    std::error_code ignored;
    // symlink_status lets a dangling link count as present, so it is read rather than taken for a
    // new job.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path_, ignored))) {
        return "";  // a new job
    }
    auto read = core::ReadJobFile(path_);
    if (!read.job) {
        return read.error;
    }
    existing_ = std::move(read.job);
    return "";
}

void ScanJob::Attach(core::SearchSession& session, platform::Dispatcher& dispatcher) {
    timer_ = std::make_unique<core::PostingTimer>(dispatcher, core::JobKeeper::kInterval);
    keeper_ = std::make_unique<core::JobKeeper>(
        session, path_, *timer_,
        [](const std::string& text) { std::fprintf(stderr, "korvel-cli: %s\n", text.c_str()); });
}

bool ScanJob::Resume() {
    return existing_ && keeper_ && keeper_->Resume(*existing_);
}

void ScanJob::StartKeeping() {
    if (keeper_) {
        keeper_->Save();
        keeper_->StartKeeping();
    }
}

void ScanJob::HoldCrawl() {
    if (keeper_) {
        keeper_->HoldCrawl();
    }
}

void ScanJob::Finish() {
    if (keeper_) {
        keeper_->Save();
    }
    // The keeper goes before the timer, because the keeper holds a reference to *timer_.
    keeper_.reset();
    timer_.reset();
}

}  // namespace korvel::cli
