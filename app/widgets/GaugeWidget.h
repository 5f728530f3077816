#pragma once

#include <QWidget>

#include <atomic>
#include <mutex>

#include "downloadbar/GaugeView.h"

namespace korvel::app {

// Paints the download bar's gauge: a horizontal or vertical bar, a pie, a
// needle or the percentage alone, in the fore colour on the back colour,
// with or without the percentage text and a single-line border.
//
// GaugeChanged may be called from the download's thread: the state is
// stored and one repaint is queued to the widget's thread, however many
// changes arrive before it runs. Detach the widget from the bar (or let the
// download end) before destroying it.
class GaugeWidget : public QWidget, public downloadbar::GaugeView {
public:
    explicit GaugeWidget(QWidget* parent = nullptr);

    void GaugeChanged(const downloadbar::GaugeState& state) override;
    downloadbar::GaugeState State() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable std::mutex mutex_;
    downloadbar::GaugeState state_;
    std::atomic<bool> repaintQueued_{false};
};

}  // namespace korvel::app
