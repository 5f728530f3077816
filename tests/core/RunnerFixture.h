#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "core/downloads/DownloadRunner.h"
#include "core/rows/PictureRows.h"
#include "core/settings/MemorySettings.h"
#include "core/timers/PostingTimer.h"
#include "downloadbar/TDownBar.h"
#include "platform/Dispatcher.h"

namespace korvel::test {

// The download runner with its rows, bar, settings and a fast timer, for the
// one-at-a-time and the parallel runner tests alike.
class RunnerFixture : public ::testing::Test {
protected:
    explicit RunnerFixture(std::chrono::milliseconds tick = std::chrono::milliseconds(100))
        : timer_{dispatcher_, tick} {
        runner_.OnPassEnded = [this](core::PassOutcome outcome) { outcomes_.push_back(outcome); };
    }
    // For the derived fixture's destructor: the pass in progress ends before
    // what it serves or saves into (a site, a folder) goes.
    void EndPasses() { runner_.Shutdown(); }

    // Starts a pass and runs the main thread until it has ended. A pass the
    // runner's own timer started meanwhile is let finish first.
    std::optional<core::PassOutcome> RunPass(std::chrono::seconds limit) {
        if (!dispatcher_.RunUntil([&] { return !runner_.PassRunning(); }, limit)) {
            return std::nullopt;
        }
        const std::size_t before = outcomes_.size();
        if (!runner_.StartPass() ||
            !dispatcher_.RunUntil([&] { return outcomes_.size() > before; }, limit)) {
            return std::nullopt;
        }
        return outcomes_.back();
    }

    platform::Dispatcher dispatcher_;
    core::MemorySettings settings_;
    core::PictureRows rows_{dispatcher_};
    downloadbar::TDownBar bar_;
    core::PostingTimer timer_;
    core::DownloadRunner runner_{dispatcher_, rows_, settings_, bar_, timer_};
    std::vector<core::PassOutcome> outcomes_;
};

}  // namespace korvel::test
