#pragma once

#include <QRect>
#include <QStatusBar>
#include <QString>

#include <functional>
#include <vector>

namespace korvel::app {

// A status bar of fixed-width panels laid from the left, each with a text or
// drawn by its owner. Owner-drawn panels report their rectangle each time
// they are painted, so that a control can be laid over them.
class TStatusBar : public QStatusBar {
    Q_OBJECT

public:
    struct TPanel {
        int Width = 50;
        QString Text;
        bool OwnerDraw = false;
    };
    using DrawPanelHandler = std::function<void(TStatusBar& bar, int index, const QRect& rect)>;

    explicit TStatusBar(QWidget* parent = nullptr);

    void SetPanels(std::vector<TPanel> panels);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    // Out-of-range indexes read as an empty panel and are ignored on writes.
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    // The panel's rectangle in the bar's client coordinates, inside its frame.
    QRect PanelRect(int index) const;

    void SetOnDrawPanel(DrawPanelHandler handler) { onDrawPanel_ = std::move(handler); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool Valid(int index) const { return index >= 0 && index < PanelCount(); }

    std::vector<TPanel> panels_;
    DrawPanelHandler onDrawPanel_;
};

}  // namespace korvel::app
