#include "app/formimages.h"

#include <QPainter>
#include <QSvgRenderer>

#include <array>

// The images are compiled into this library; a static library's resources
// must be registered by hand before the first look-up.
static void RegisterFormImages() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(korvel);
        return true;
    }();
    (void)registered;
}

namespace korvel::app {

namespace {

// Renders the SVG through QtSvg directly, so that no icon-engine plugin is
// needed at run time.
QPixmap Render(const QString& resource, int size) {
    RegisterFormImages();
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon SvgIcon(const QString& resource) {
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        icon.addPixmap(Render(resource, size));
    }
    return icon;
}

}  // namespace

QIcon ImageList1(int index) {
    if (index < 0 || index >= imgCount) {
        return {};
    }
    // Drawn once: the list asks for a row's image at every repaint.
    static const std::array<QIcon, imgCount> kImages = [] {
        const std::array<const char*, imgCount> files = {
            ":/images/row-pending.svg", ":/images/row-downloaded.svg", ":/images/row-failed.svg",
            ":/images/search-go.svg",   ":/images/start-download.svg", ":/images/help.svg",
            ":/images/stop.svg",        ":/images/delete.svg"};
        std::array<QIcon, imgCount> images;
        for (std::size_t i = 0; i < files.size(); ++i) {
            images[i] = SvgIcon(files[i]);
        }
        return images;
    }();
    return kImages[static_cast<std::size_t>(index)];
}

QIcon FindGlyph() {
    return SvgIcon(":/images/find-glyph.svg");
}

QPixmap ProgramIcon(int size) {
    return Render(":/images/korvel.svg", size);
}

}  // namespace korvel::app
