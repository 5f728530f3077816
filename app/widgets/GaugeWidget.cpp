/*
 * Draws the download bar's gauge state as a Qt widget that may be fed from any thread.
 * GaugeChanged copies the state under the mutex and queues at most one repaint through the event
 * loop. paintEvent takes a copy of the state under the same mutex, then draws the optional border,
 * the shape through PaintShape, and the percentage text. The text is drawn twice, clipped once to
 * the empty area and once to the filled area, so each part takes the colour opposite to what lies
 * beneath it.
 */
#include "app/widgets/GaugeWidget.h"

#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "downloadbar/GaugeView.h"

namespace korvel::app {

using downloadbar::GaugeState;
using downloadbar::TGaugeKind;

namespace {

// 0x00BBGGRR to a Qt colour.
QColor ToQColor(downloadbar::TColor color) {
    // Red is the lowest byte: 0x000000FF gives pure red, and 0x00FF0000 gives pure blue.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

double Fraction(const GaugeState& state) {
    // A zero or negative maximum would divide by zero, so it reads as empty, as does a negative
    // position.
    if (state.maximum <= 0 || state.position <= 0) {
        return 0.0;
    }
    // A position past the maximum is clamped: 150 of 100 draws a full gauge, not 1.5 times the
    // area.
    return std::min(1.0, static_cast<double>(state.position) / static_cast<double>(state.maximum));
}

// Paints the shape of the gauge and returns the area in the fore colour,
// where the text is drawn in the back colour to stay readable.
QPainterPath PaintShape(QPainter& painter, const QRectF& area, const GaugeState& state,
                        const QColor& fore, const QColor& back) {
    const double fraction = Fraction(state);
    QPainterPath filled;
    // The whole area starts in the back colour, so gkText shows only the back colour and the text.
    painter.fillRect(area, back);
    switch (state.kind) {
        case TGaugeKind::gkText:
            break;
        case TGaugeKind::gkHorizontalBar:
            // The bar grows rightwards from the left edge; at 0.25 it covers the left quarter.
            filled.addRect(QRectF(area.left(), area.top(), area.width() * fraction, area.height()));
            break;
        case TGaugeKind::gkVerticalBar: {
            const double height = area.height() * fraction;
            filled.addRect(QRectF(area.left(), area.bottom() - height, area.width(), height));
            break;
        }
        case TGaugeKind::gkPie:
            // Clockwise from twelve o'clock.
            filled.moveTo(area.center());
            // Qt's angles run anticlockwise from three o'clock, so starting at 90 and sweeping a
            // negative span turns clockwise from the top; 0.5 fills the right half.
            filled.arcTo(area, 90.0, -360.0 * fraction);
            filled.closeSubpath();
            painter.setPen(fore);
            // One pixel is taken off the right and bottom edges so that the outline stays inside
            // the area.
            painter.drawEllipse(area.adjusted(0, 0, -1, -1));
            break;
        case TGaugeKind::gkNeedle: {
            // A half dial standing on the bottom edge; the needle sweeps
            // from the left (0%) to the right (100%).
            const QRectF dial(area.left(), area.top(), area.width(), area.height() * 2);
            const QPointF hub(dial.center().x(), area.bottom());
            // The angle falls from pi at 0% to 0 at 100%, so at 50% it is pi/2 and the needle
            // points straight up.
            const double angle = std::numbers::pi * (1.0 - fraction);
            const QPointF tip(hub.x() + std::cos(angle) * area.width() / 2 * 0.9,
                              hub.y() - std::sin(angle) * area.height() * 0.9);
            painter.setPen(fore);
            // drawArc takes sixteenths of a degree, so 180 * 16 is the upper half circle of the
            // doubled-height dial.
            painter.drawArc(dial.adjusted(0, 0, -1, -1), 0, 180 * 16);
            painter.setPen(QPen(fore, 2));
            painter.drawLine(hub, tip);
            break;
        }
    }
    painter.fillPath(filled, fore);
    return filled;
}

}  // namespace

GaugeWidget::GaugeWidget(QWidget* parent) : QWidget(parent) {
    // paintEvent fills every pixel itself, so Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize GaugeWidget::sizeHint() const {
    return {downloadbar::GaugeView::kDefaultWidth, downloadbar::GaugeView::kDefaultHeight};
}

void GaugeWidget::GaugeChanged(const GaugeState& state) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    // Only the call that turns the flag from false to true queues a repaint; later calls only
    // overwrite state_ until it runs.
    if (!repaintQueued_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag is cleared before update, so a change that arrives after this point
                // queues a new repaint rather than being lost.
                repaintQueued_ = false;
                update();
            },
            Qt::QueuedConnection);
    }
}

GaugeState GaugeWidget::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void GaugeWidget::paintEvent(QPaintEvent*) {
    // A copy is taken, so the mutex is not held while painting.
    const GaugeState state = State();
    const QColor fore = ToQColor(state.foreColor);
    const QColor back = ToQColor(state.backColor);
    QPainter painter(this);
    QRectF area = rect();
    painter.fillRect(area, palette().window());
    if (state.borderStyle == downloadbar::TBorderStyle::bsSingle) {
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        // The shape is drawn inside the one-pixel border.
        area.adjust(1, 1, -1, -1);
    }
    painter.setRenderHint(QPainter::Antialiasing,
                          state.kind == TGaugeKind::gkPie || state.kind == TGaugeKind::gkNeedle);
    const QPainterPath filled = PaintShape(painter, area, state, fore, back);
    if (!state.showText) {
        return;
    }
    const QString text = QString::number(state.PercentDone()) + QLatin1Char('%');
    QPainterPath whole;
    whole.addRect(area);
    // The first drawing is clipped to what the filled path leaves uncovered, in the fore colour.
    painter.setClipPath(whole.subtracted(filled));
    painter.setPen(fore);
    painter.drawText(area, Qt::AlignCenter, text);
    // The second drawing is clipped to the filled path, in the back colour.
    painter.setClipPath(filled);
    painter.setPen(back);
    painter.drawText(area, Qt::AlignCenter, text);
}

}  // namespace korvel::app
