#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/downloads/DownloadPass.h"
#include "core/downloads/ParallelBars.h"
#include "core/downloads/PassFeed.h"
#include "platform/Thread.h"

namespace korvel::core {

// The thread of one download pass. Its terminated flag ends the pass
// between two rows; the pass-level `cancel` (read by every bar of the pass)
// ends the files in progress and any that would start.
class TDownthread : public platform::Thread {
public:
    TDownthread(platform::Dispatcher& dispatcher, PictureRows& rows, const Settings& settings,
                downloadbar::TDownBar& bar, ParallelBars* parallelBars = nullptr,
                const std::atomic<bool>* cancel = nullptr);

    // Valid once the thread has finished.
    PassOutcome Outcome() const { return outcome_; }
    // Any thread: hands a row that became ready to the running pass; false
    // when the pass takes no more rows.
    bool Feed(std::uint64_t key) { return feed_.Feed(key); }
    // Before Resume: the pass takes the rows of `keys` only (DownloadPass::TakeOnly).
    void TakeOnly(std::vector<std::uint64_t> keys) { only_ = std::move(keys); }

protected:
    void Execute() override;

private:
    PictureRows& rows_;
    const Settings& settings_;
    downloadbar::TDownBar& bar_;
    ParallelBars* parallelBars_;
    const std::atomic<bool>* cancel_;
    PassFeed feed_;
    std::optional<std::vector<std::uint64_t>> only_;
    PassOutcome outcome_ = PassOutcome::Stopped;
};

}  // namespace korvel::core
