/*
 * Recognizes an http or https address in dragged data and makes widgets into drop targets for it.
 * DroppedAddress looks at the data's URL list first and falls back to its plain text through
 * AddressInText, and both judge candidates with IsWebAddress. The event filter calls
 * DroppedAddress on every drag enter and drag move to accept or refuse the drag. It calls it again
 * on the drop, and the address found goes to the callback given at construction.
 */
#include "app/AddressDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace korvel::app {

namespace {

// The scheme is compared lower-cased, so an address written with "HTTPS" passes. A host is
// required as well.
bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

QString AddressInText(const QString& text) {
    const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.isEmpty() || line.contains(QLatin1Char(' '))) {
        return {};
    }
    const QUrl url(line, QUrl::StrictMode);
    // Returns the line as it was written, not the parsed URL's re-encoded form.
    return IsWebAddress(url) ? line : QString();
}

QString DroppedAddress(const QMimeData& data) {
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            // Other schemes in the list, such as file URLs, are skipped, and the first web address
            // wins. Its fully encoded form is returned.
            if (IsWebAddress(url)) {
                return url.toString(QUrl::FullyEncoded);
            }
        }
    }
    if (data.hasText()) {
        return AddressInText(data.text());
    }
    return {};
}

TAddressDropTarget::TAddressDropTarget(std::function<void(const QString& address)> dropped,
                                       QObject* parent)
    : QObject(parent), dropped_(std::move(dropped)) {}

void TAddressDropTarget::Watch(QWidget& widget) {
    widget.setAcceptDrops(true);
    widget.installEventFilter(this);
}

bool TAddressDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto& drag = static_cast<QDragMoveEvent&>(*event);
            // Returning true for accepted and ignored drags alike keeps the watched widget from
            // handling the drag itself.
            if (drag.mimeData() != nullptr && !DroppedAddress(*drag.mimeData()).isEmpty()) {
                drag.setDropAction(Qt::CopyAction);
                drag.accept();
            } else {
                drag.ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto& drop = static_cast<QDropEvent&>(*event);
            const QString address =
                drop.mimeData() != nullptr ? DroppedAddress(*drop.mimeData()) : QString();
            if (address.isEmpty()) {
                drop.ignore();
                return true;
            }
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            // Called only after the drop has been accepted, and only with a non-empty address.
            dropped_(address);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace korvel::app
