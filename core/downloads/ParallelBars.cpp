#include "core/downloads/ParallelBars.h"

namespace korvel::core {

ParallelBars::ParallelBars() {
    for (int i = 0; i < kCount; ++i) {
        slots_[i].view = std::make_unique<SlotView>(*this, i);
        slots_[i].bar = std::make_unique<downloadbar::TDownBar>(slots_[i].view.get());
    }
}

void ParallelBars::SetView(downloadbar::GaugeView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
}

void ParallelBars::Prepare(const downloadbar::TDownBar& model, int count) {
    const auto look = model.Gauge();
    for (int i = 0; i < count && i < kCount; ++i) {
        auto& bar = *slots_[i].bar;
        bar.SetSettings(model.Settings());
        bar.SetKind(look.kind);
        bar.SetShowText(look.showText);
        bar.SetBorderStyle(look.borderStyle);
        bar.SetForeColor(look.foreColor);
        bar.SetBackColor(look.backColor);
    }
}

void ParallelBars::Began(int slot, const std::string& url) {
    std::lock_guard lock(mutex_);
    slots_[slot].began = ++starts_;
    slots_[slot].url = url;
    slots_[slot].state = slots_[slot].bar->Gauge();
    Show(slot);
}

void ParallelBars::Ended(int slot) {
    std::lock_guard lock(mutex_);
    slots_[slot].began = 0;
    if (shown_ != slot) {
        return;
    }
    // The newest of the transfers still running takes the gauge over.
    int newest = -1;
    for (int i = 0; i < kCount; ++i) {
        if (slots_[i].began != 0 && (newest < 0 || slots_[i].began > slots_[newest].began)) {
            newest = i;
        }
    }
    Show(newest);
    if (newest >= 0 && view_ != nullptr) {
        view_->GaugeChanged(slots_[newest].state);
    }
}

void ParallelBars::Show(int slot) {
    shown_ = slot;
    std::lock_guard lock(urlMutex_);
    shownUrl_ = slot >= 0 ? slots_[slot].url : std::string();
}

void ParallelBars::SlotChanged(int slot, const downloadbar::GaugeState& state) {
    std::lock_guard lock(mutex_);
    slots_[slot].state = state;
    if (slot == shown_ && view_ != nullptr) {
        view_->GaugeChanged(state);
    }
}

std::string ParallelBars::ShownUrl() const {
    std::lock_guard lock(urlMutex_);
    return shownUrl_;
}

void ParallelBars::StopAll() {
    for (auto& slot : slots_) {
        slot.bar->Stop();
    }
}

}  // namespace korvel::core
