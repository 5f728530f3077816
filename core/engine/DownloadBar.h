#pragma once

#include "downloadbar/GaugeState.h"
#include "downloadbar/GaugeView.h"
#include "downloadbar/TDownBar.h"

// The download bar as the front ends see it: the bar a pass downloads on,
// and the gauge that a window draws or a terminal prints.
namespace korvel::core {

using downloadbar::GaugeState;
using downloadbar::GaugeView;
using downloadbar::TBorderStyle;
using downloadbar::TDownBar;
using downloadbar::TGaugeKind;

}  // namespace korvel::core
