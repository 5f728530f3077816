#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;

namespace korvel::app {

// A desktop notification for the ends that a user waits for (a search, the
// downloads) while the window is not active: the tray's message where the
// desktop has a tray, else org.freedesktop.Notifications over D-Bus when
// Qt was built with it and a notification service answers. Without either,
// nothing is shown and nothing is reported.
class TDesktopNotifier : public QObject {
    Q_OBJECT

public:
    using Sink = std::function<void(const QString& title, const QString& text)>;

    // `sink`, when given, receives every notification instead (tests).
    explicit TDesktopNotifier(QObject* parent, Sink sink = {});

    void Notify(const QString& title, const QString& text);

private:
    bool NotifyOverDBus(const QString& title, const QString& text);

    Sink sink_;
    QSystemTrayIcon* tray_ = nullptr;
};

}  // namespace korvel::app
