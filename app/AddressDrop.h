#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

namespace korvel::app {

// The web address in `text`: its first line, trimmed, when that is an
// http or https address with a host; "" otherwise.
QString AddressInText(const QString& text);
// The web address that dragged data carries: the first http(s) address of
// its text/uri-list (a link or a page dragged from a browser), else the one
// of its plain text (a selected address); "" when none.
QString DroppedAddress(const QMimeData& data);

// Takes a web address dropped on the widgets it watches and hands it on;
// drags that carry none are refused, so the pointer says so.
class TAddressDropTarget : public QObject {
    Q_OBJECT

public:
    TAddressDropTarget(std::function<void(const QString& address)> dropped, QObject* parent);

    // Drops on `widget` (and on children that take no drops of their own)
    // come here; a text box watched this way takes an address whole
    // instead of inserting it at the pointer.
    void Watch(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString& address)> dropped_;
};

}  // namespace korvel::app
