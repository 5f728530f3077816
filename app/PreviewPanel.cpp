/*
 * Shows one picture file in a label, scaled down to the label's room and fitted again on every
 * resize. ShowPicture loads the file into picture_ and remembers path_, and Fit turns picture_
 * into the pixmap on screen. When no file loads, the label shows a note instead.
 */
#include "app/PreviewPanel.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QResizeEvent>

namespace korvel::app {

TPreviewPanel::TPreviewPanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("PreviewPanel"));
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(120);
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    // The panel starts in the empty state, showing its hint text.
    ShowPicture({});
}

void TPreviewPanel::ShowPicture(const QString& path, const QString& note) {
    // The list changes often while files come in: one file is read once.
    if (!path.isEmpty() && path == path_ && !picture_.isNull()) {
        return;
    }
    path_ = path;
    picture_ = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (picture_.isNull()) {
        setPixmap(QPixmap());
        const QString fallback =
            path.isEmpty()
                ? QCoreApplication::translate("korvel::app::TPreviewPanel", "选择一张已下载的图片")
                : QCoreApplication::translate("korvel::app::TPreviewPanel", "无法显示这个文件");
        // A caller's note replaces either fallback, for an empty path and for an unreadable file
        // alike.
        setText(note.isEmpty() ? fallback : note);
        return;
    }
    Fit();
}

void TPreviewPanel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (!picture_.isNull()) {
        Fit();
    }
}

// Never larger than the picture itself: small icons are not blown up.
void TPreviewPanel::Fit() {
    const QSize room = contentsRect().size();
    if (picture_.width() <= room.width() && picture_.height() <= room.height()) {
        setPixmap(picture_);
        return;
    }
    // The picture keeps its aspect ratio: 2000×1000 in a 400×300 room becomes 400×200.
    setPixmap(picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace korvel::app
