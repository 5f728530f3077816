#pragma once

#include <QLabel>
#include <QString>

namespace korvel::app {

// The side panel beside the list that shows the selected downloaded picture
// scaled to fit; it says so when a row has no picture to show yet.
class TPreviewPanel : public QLabel {
    Q_OBJECT

public:
    explicit TPreviewPanel(QWidget* parent = nullptr);

    // The picture at `path`, or the note `note` when `path` is empty.
    void ShowPicture(const QString& path, const QString& note = QString());
    bool HasPicture() const { return !picture_.isNull(); }
    // The room the panel takes when it first shows beside the list: a
    // picture large enough to judge, not the width of its note.
    static constexpr int kFirstWidth = 360;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QPixmap picture_;
    QString path_;
};

}  // namespace korvel::app
