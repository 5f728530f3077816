/*
 * Sends the launcher entry Update signal on the session bus or on a bus of its own, and keeps the
 * last value sent so that repeats are skipped. The constructor decides which connection to use and
 * whether it is up. Show rounds the fraction to permille and sends whether the progress is visible
 * along with the fraction. The destructor hides a bar that is still shown and closes a private
 * connection.
 */
#include "app/LauncherProgress.h"

#include <QVariantMap>

#include <algorithm>

#include <cmath>

#if KORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>
#endif

namespace korvel::app {

namespace {

constexpr const char* kEntryPath = "/com/canonical/unity/launcherentry/korvel";

}  // namespace

TLauncherProgress::TLauncherProgress(const QString& busAddress, const QString& desktopFile)
    : appUri_(QStringLiteral("application://") + desktopFile) {
#if KORVEL_HAVE_DBUS
    if (busAddress.isEmpty()) {
        // A session bus that is not there is no error: most servers and
        // plain X sessions run without one.
        connected_ = QDBusConnection::sessionBus().isConnected();
        connectionName_ = QDBusConnection::sessionBus().name();
    } else {
        // Each object gets a unique connection name, so objects opening buses at the same address
        // get separate connections.
        connectionName_ = QStringLiteral("korvel-launcher-") + QUuid::createUuid().toString();
        connected_ = QDBusConnection::connectToBus(busAddress, connectionName_).isConnected();
    }
#else
    (void)busAddress;
#endif
}

TLauncherProgress::~TLauncherProgress() {
#if KORVEL_HAVE_DBUS
    if (connected_ && shownPermille_) {
        Show(std::nullopt);
    }
    // The shared session bus is left open; only a connection this object opened is closed.
    if (!connectionName_.isEmpty() && connectionName_ != QDBusConnection::sessionBus().name()) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
#endif
}

void TLauncherProgress::Show(std::optional<double> fraction) {
    std::optional<int> permille;
    if (fraction) {
        // For example, 0.4567 gives 456.7, which rounds to 457; 1.3 is clamped to 1 and gives
        // 1000.
        permille = static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000));
    }
    // shownOnce_ lets the first call send even when it hides, because shownPermille_ also starts
    // out empty.
    if (shownOnce_ && permille == shownPermille_) {
        return;
    }
    shownOnce_ = true;
    // Recorded before the connected check, so an unconnected object still skips repeated values.
    shownPermille_ = permille;
#if KORVEL_HAVE_DBUS
    if (!connected_) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kEntryPath), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), permille.has_value());
    properties.insert(QStringLiteral("progress"), permille ? *permille / 1000.0 : 0.0);
    signal << appUri_ << properties;
    // Picks the connection by name: the shared session bus, or the one opened in the constructor.
    QDBusConnection connection = connectionName_ == QDBusConnection::sessionBus().name()
                                     ? QDBusConnection::sessionBus()
                                     : QDBusConnection(connectionName_);
    connection.send(signal);
#endif
}

}  // namespace korvel::app
