#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/downloads/PassBars.h"
#include "core/settings/Settings.h"
#include "downloadbar/GaugeView.h"
#include "downloadbar/TDownBar.h"

namespace korvel::core {

// The download bars of a parallel pass, one per transfer at once, and the
// one gauge that shows them: it follows the transfer that started last,
// and when that one ends, the newest of those still running.
class ParallelBars : public PassBars {
public:
    static constexpr int kCount = Settings::kMaxParallel;

    ParallelBars();
    ParallelBars(const ParallelBars&) = delete;
    ParallelBars& operator=(const ParallelBars&) = delete;

    // Main thread, while no pass runs: where the shown transfer's gauge
    // goes (none by default).
    void SetView(downloadbar::GaugeView* view);

    // Pass thread, before the transfers: the first `count` bars take the
    // connection settings (whole) and gauge look of `model`.
    void Prepare(const downloadbar::TDownBar& model, int count);
    downloadbar::TDownBar& Bar(int slot) override { return *slots_[slot].bar; }

    void Began(int slot, const std::string& url) override;
    void Ended(int slot) override;

    // Any thread: the address of the transfer shown ("" when none).
    std::string ShownUrl() const;
    // Any thread: every bar ends its transfer at its next step.
    void StopAll();

private:
    class SlotView : public downloadbar::GaugeView {
    public:
        SlotView(ParallelBars& owner, int slot) : owner_(owner), slot_(slot) {}
        void GaugeChanged(const downloadbar::GaugeState& state) override {
            owner_.SlotChanged(slot_, state);
        }

    private:
        ParallelBars& owner_;
        int slot_;
    };

    struct Slot {
        std::unique_ptr<SlotView> view;
        std::unique_ptr<downloadbar::TDownBar> bar;
        std::uint64_t began = 0;  // order of its transfer's start; 0: idle
        std::string url;
        downloadbar::GaugeState state;
    };

    void SlotChanged(int slot, const downloadbar::GaugeState& state);
    void Show(int slot);  // mutex_ held

    // Held while a gauge change is passed on, so that the view sees the
    // changes in order; the view must not call back, except ShownUrl.
    mutable std::mutex mutex_;
    downloadbar::GaugeView* view_ = nullptr;
    std::array<Slot, kCount> slots_;
    std::uint64_t starts_ = 0;
    int shown_ = -1;
    mutable std::mutex urlMutex_;  // guards shownUrl_ alone
    std::string shownUrl_;
};

}  // namespace korvel::core
