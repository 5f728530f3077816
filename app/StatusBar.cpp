/*
 * Draws fixed-width panels itself, from left to right. PanelRect works out each panel's place on
 * every call, as the sum of the earlier widths plus kGap per panel. paintEvent draws a sunken
 * frame around that rectangle, then either the elided text or a call to the owner's handler. The
 * setters ask for a repaint only when something changes.
 */
#include "app/StatusBar.h"

#include <qdrawutil.h>
#include <QPainter>

namespace korvel::app {

namespace {

// Space between two panels and the sunken frame around each.
constexpr int kGap = 2;
constexpr int kFrame = 1;

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {}

void TStatusBar::SetPanels(std::vector<TPanel> panels) {
    panels_ = std::move(panels);
    update();
}

int TStatusBar::PanelWidth(int index) const {
    return Valid(index) ? panels_[index].Width : 0;
}

void TStatusBar::SetPanelWidth(int index, int width) {
    if (Valid(index) && width >= 0) {
        panels_[index].Width = width;
        update();
    }
}

QString TStatusBar::PanelText(int index) const {
    return Valid(index) ? panels_[index].Text : QString();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (Valid(index) && panels_[index].Text != text) {
        panels_[index].Text = text;
        // Repaints only this panel, widened by the frame so its border is redrawn too.
        update(PanelRect(index).adjusted(-kFrame, -kFrame, kFrame, kFrame));
    }
}

QRect TStatusBar::PanelRect(int index) const {
    if (!Valid(index)) {
        return {};
    }
    int left = 0;
    for (int i = 0; i < index; ++i) {
        // With widths 100 and 50, panel 1's outer left edge is at 102 and its inner rectangle
        // starts at 103.
        left += panels_[i].Width + kGap;
    }
    // The panel starts kGap below the top and reaches the bottom; the adjustment then removes the
    // frame on each side.
    const QRect outer(left, kGap, panels_[index].Width, height() - kGap);
    return outer.adjusted(kFrame, kFrame, -kFrame, -kFrame);
}

QSize TStatusBar::sizeHint() const {
    const QSize base = QStatusBar::sizeHint();
    // The bar is at least one text line plus 8 pixels tall, so panel text is not clipped.
    return {base.width(), qMax(base.height(), fontMetrics().height() + 8)};
}

QSize TStatusBar::minimumSizeHint() const {
    const QSize base = QStatusBar::minimumSizeHint();
    return {base.width(), qMax(base.height(), fontMetrics().height() + 8)};
}

void TStatusBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect inner = PanelRect(i);
        qDrawShadePanel(&painter, inner.adjusted(-kFrame, -kFrame, kFrame, kFrame), palette(), true,
                        kFrame);
        if (panels_[i].OwnerDraw) {
            // An owner-drawn panel with no handler shows only its frame.
            if (onDrawPanel_) {
                onDrawPanel_(*this, i, inner);
            }
            continue;
        }
        // Leaves 3 pixels of padding on the left and 2 on the right; text that is too wide is cut
        // with an ellipsis.
        const QRect textRect = inner.adjusted(3, 0, -2, 0);
        painter.drawText(
            textRect, Qt::AlignVCenter | Qt::AlignLeft,
            fontMetrics().elidedText(panels_[i].Text, Qt::ElideRight, textRect.width()));
    }
}

}  // namespace korvel::app
