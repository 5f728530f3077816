#pragma once

#include <string>

#include "downloadbar/TDownBar.h"

namespace korvel::core {

// The bars a download pass downloads with, one per worker: the runner's own
// bar for a one-at-a-time pass, ParallelBars for several at once. Began and
// Ended tell which transfer a shared gauge is to show.
class PassBars {
public:
    virtual ~PassBars() = default;
    virtual downloadbar::TDownBar& Bar(int slot) = 0;
    // Worker threads: slot `slot` starts downloading `url`, or has ended.
    virtual void Began(int slot, const std::string& url) = 0;
    virtual void Ended(int slot) = 0;
};

// One bar that shows its own gauge: a one-at-a-time pass on it.
class OwnBar : public PassBars {
public:
    explicit OwnBar(downloadbar::TDownBar& bar) : bar_(bar) {}
    downloadbar::TDownBar& Bar(int) override { return bar_; }
    void Began(int, const std::string&) override {}
    void Ended(int) override {}

private:
    downloadbar::TDownBar& bar_;
};

}  // namespace korvel::core
