/*
 * Shows one notification per Notify call. A sink given at construction takes every notification
 * outright. Otherwise the D-Bus notification service is tried first, and the tray message is used
 * only when that call cannot be sent. The tray icon is created on first need and kept for later
 * calls. When neither route works, the notification is dropped without any report.
 */
#include "app/DesktopNotifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

#if KORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

#include "app/formimages.h"

namespace korvel::app {

namespace {

// The display time given to both the D-Bus call and the tray message.
constexpr int kShowMilliseconds = 8000;

}  // namespace

TDesktopNotifier::TDesktopNotifier(QObject* parent, Sink sink)
    : QObject(parent), sink_(std::move(sink)) {}

void TDesktopNotifier::Notify(const QString& title, const QString& text) {
    if (sink_) {
        sink_(title, text);
        return;
    }
    if (NotifyOverDBus(title, text)) {
        return;
    }
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        if (tray_ == nullptr) {
            // Parented to the notifier, so it lives as long as the notifier and is reused by later
            // calls.
            tray_ = new QSystemTrayIcon(QIcon(ProgramIcon(32)), this);
        }
        tray_->show();
        tray_->showMessage(title, text, QSystemTrayIcon::Information, kShowMilliseconds);
    }
}

// The service's Notify call, not waited for; false when no session bus or
// no service is there.
bool TDesktopNotifier::NotifyOverDBus(const QString& title, const QString& text) {
#if KORVEL_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // These checks run before any message is built, so a missing bus or service makes the function
    // return false and lets Notify fall back to the tray.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(service).value()) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    // The arguments follow the Notify signature: application name, replaces-id 0 for a new
    // notification, icon name, summary, body, no actions, no hints, and the timeout in
    // milliseconds.
    call << QStringLiteral("Korvel") << 0u << QStringLiteral("korvel") << title << text
         << QStringList() << QVariantMap() << kShowMilliseconds;
    // True only means the message was queued for sending; the service's reply is not awaited.
    return bus.send(call);
#else
    (void)title;
    (void)text;
    return false;
#endif
}

}  // namespace korvel::app
