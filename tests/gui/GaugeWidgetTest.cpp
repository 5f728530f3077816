/*
 * Renders GaugeWidget off screen into images and checks the pictures. Each gauge kind must change
 * between positions 0, 50 and 100, and bars must fill in the fore colour over the back colour. The
 * border must follow the border style, changes sent from a worker thread must reach the picture,
 * and the size hint is checked. Paint builds a new widget for each state, so two images differ
 * only by the states given; At fixes the maximum at 100 and sets red on green.
 */
#include <QImage>
#include <QTest>

#include <thread>

#include "app/widgets/GaugeWidget.h"

using korvel::app::GaugeWidget;
using korvel::downloadbar::GaugeState;
using korvel::downloadbar::TBorderStyle;
using korvel::downloadbar::TGaugeKind;

// Lets TGaugeKind serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(TGaugeKind)

namespace {

constexpr korvel::downloadbar::TColor kRed = 0x0000FF;  // 0x00BBGGRR
constexpr korvel::downloadbar::TColor kGreen = 0x00FF00;

// A new widget on each call, so nothing from an earlier state can remain in the image.
QImage Paint(const GaugeState& state, QSize size = QSize(120, 60)) {
    GaugeWidget widget;
    widget.resize(size);
    widget.GaugeChanged(state);
    QImage image(size, QImage::Format_RGB32);
    widget.render(&image);
    return image;
}

GaugeState At(TGaugeKind kind, std::int64_t position, bool showText) {
    GaugeState state;
    state.kind = kind;
    state.position = position;
    state.maximum = 100;
    state.showText = showText;
    state.foreColor = kRed;
    state.backColor = kGreen;
    return state;
}

}  // namespace

class GaugeWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void eachKindChangesWithThePosition_data() {
        QTest::addColumn<TGaugeKind>("kind");
        QTest::newRow("text") << TGaugeKind::gkText;
        QTest::newRow("horizontal bar") << TGaugeKind::gkHorizontalBar;
        QTest::newRow("vertical bar") << TGaugeKind::gkVerticalBar;
        QTest::newRow("pie") << TGaugeKind::gkPie;
        QTest::newRow("needle") << TGaugeKind::gkNeedle;
    }

    void eachKindChangesWithThePosition() {
        QFETCH(TGaugeKind, kind);
        // The text kind shows nothing but its text.
        const bool text = kind == TGaugeKind::gkText;
        const QImage empty = Paint(At(kind, 0, text));
        const QImage half = Paint(At(kind, 50, text));
        const QImage full = Paint(At(kind, 100, text));
        QVERIFY(empty != half);
        QVERIFY(half != full);
        QVERIFY(empty != full);
        if (!text) {
            // At half position, turning the text on must change the picture of every kind except
            // text.
            QVERIFY(Paint(At(kind, 50, true)) != half);
        }
    }

    void barsFillInTheForeColourOnTheBackColour() {
        const QImage horizontal = Paint(At(TGaugeKind::gkHorizontalBar, 50, false));
        // At 50 of 100 on a 120-pixel-wide widget, x 10 lies inside the filled half and x 110 lies
        // past it.
        QCOMPARE(horizontal.pixelColor(10, 30), QColor(Qt::red));
        QCOMPARE(horizontal.pixelColor(110, 30), QColor(Qt::green));
        const QImage vertical = Paint(At(TGaugeKind::gkVerticalBar, 25, false));
        // The vertical bar fills from the bottom: at 25, y 55 of 60 is fore colour and y 10 is
        // back colour.
        QCOMPARE(vertical.pixelColor(60, 55), QColor(Qt::red));
        QCOMPARE(vertical.pixelColor(60, 10), QColor(Qt::green));
    }

    void borderIsDrawnOnlyWithSingleStyle() {
        GaugeState state = At(TGaugeKind::gkHorizontalBar, 100, false);
        // At full position the fore colour reaches the edge, so the corner reads black only when a
        // border is drawn over it.
        QCOMPARE(Paint(state).pixelColor(0, 0), QColor(Qt::black));
        state.borderStyle = TBorderStyle::bsNone;
        QCOMPARE(Paint(state).pixelColor(0, 0), QColor(Qt::red));
    }

    void changesFromAnotherThreadReachThePicture() {
        GaugeWidget widget;
        widget.resize(120, 60);
        std::thread worker([&] {
            for (int position = 0; position <= 70; ++position) {
                widget.GaugeChanged(At(TGaugeKind::gkHorizontalBar, position, true));
            }
        });
        worker.join();
        // Runs the event loop so that a change reaching the widget through it is applied before
        // State is read.
        QCoreApplication::processEvents();
        QCOMPARE(widget.State().position, 70);
        QImage image(widget.size(), QImage::Format_RGB32);
        widget.render(&image);
        // The picture must equal one painted directly from the last state, position 70 with text.
        QCOMPARE(image, Paint(At(TGaugeKind::gkHorizontalBar, 70, true)));
    }

    void sizeHintIsTheBarsSize() { QCOMPARE(GaugeWidget().sizeHint(), QSize(150, 17)); }
};

QTEST_MAIN(GaugeWidgetTest)
#include "GaugeWidgetTest.moc"
