#pragma once

#include <cstdint>

namespace korvel::downloadbar {

// The shapes the progress gauge can take.
enum class TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
enum class TBorderStyle { bsNone, bsSingle };
// A colour as 0x00BBGGRR: 0 is black, 16777215 white.
using TColor = std::uint32_t;

// Everything the gauge shows; the bar hands a copy to its view on every change.
struct GaugeState {
    TGaugeKind kind = TGaugeKind::gkHorizontalBar;
    std::int64_t position = 0;
    std::int64_t maximum = 100;
    bool showText = true;
    TBorderStyle borderStyle = TBorderStyle::bsSingle;
    TColor foreColor = 0;
    TColor backColor = 16777215;

    // Whole percent of position over maximum, 0 to 100 (0 without a maximum).
    int PercentDone() const {
        if (maximum <= 0 || position <= 0) {
            return 0;
        }
        if (position >= maximum) {
            return 100;
        }
        return static_cast<int>(static_cast<double>(position) * 100.0 /
                                static_cast<double>(maximum));
    }

    bool operator==(const GaugeState&) const = default;
};

}  // namespace korvel::downloadbar
