#pragma once

#include "downloadbar/GaugeState.h"

namespace korvel::downloadbar {

// What shows the bar's gauge: the desktop widget paints it, the command
// line prints a progress line. GaugeChanged runs on the thread that changed
// the gauge, which during a download is the download's own (worker) thread;
// a view that paints must hand the state over to its user-interface thread.
class GaugeView {
public:
    // The size the component is drawn at when nothing else is set.
    static constexpr int kDefaultWidth = 150;
    static constexpr int kDefaultHeight = 17;

    virtual ~GaugeView() = default;
    virtual void GaugeChanged(const GaugeState& state) = 0;
};

}  // namespace korvel::downloadbar
