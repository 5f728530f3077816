/*
 * Checks that TLauncherProgress sends progress as LauncherEntry Update signals on a session bus,
 * and that it stays quiet when no bus can be reached. The fixture starts its own dbus-daemon,
 * reads the bus address the daemon prints, and kills it in TearDown. LauncherListener, connected
 * to that bus under the name "listener", records the app name, visibility and progress of each
 * signal.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QVariantMap>

#include <vector>

#include "app/LauncherProgress.h"
#include "tests/gui/WindowFixture.h"

using namespace std::chrono_literals;

namespace korvel::test {

// Records the launcher entry's updates on a bus.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    struct Update {
        QString app;
        bool visible;
        double progress;
    };
    std::vector<Update> updates;

public slots:
    // An absent key reads as false or 0.0, so an update that only hides the progress records
    // visible false.
    void Updated(const QString& app, const QVariantMap& properties) {
        updates.push_back({app, properties.value(QStringLiteral("progress-visible")).toBool(),
                           properties.value(QStringLiteral("progress")).toDouble()});
    }
};

namespace {

// A private session bus of the test's own (dbus-daemon), on loopback.
class LauncherProgress : public ::testing::Test {
protected:
    void SetUp() override {
        // --print-address=1 makes the daemon write its address to standard output, which is read
        // below as the first line.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon is not installed";
        ASSERT_TRUE(WaitFor([this] { return daemon_.canReadLine(); }, 5s));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        // The named connection is dropped before the daemon is killed.
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    QProcess daemon_;
    QString address_;
};

TEST_F(LauncherProgress, TheProgressGoesToTheLauncherEntryOnTheBus) {
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("listener"));
    ASSERT_TRUE(bus.isConnected());
    LauncherListener listener;
    ASSERT_TRUE(
        bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                    QStringLiteral("Update"), &listener, SLOT(Updated(QString, QVariantMap))));
    {
        app::TLauncherProgress progress(address_);
        ASSERT_TRUE(progress.Connected());
        progress.Show(0.25);
        // At thousandths, 0.2501 equals 0.25 and sends nothing, so four calls give three updates.
        progress.Show(0.2501);  // the same permille: not sent again
        progress.Show(0.5);
        // nullopt hides the progress, so the third update is not visible.
        progress.Show(std::nullopt);
        ASSERT_TRUE(WaitFor([&] { return listener.updates.size() >= 3; }));
    }
    // After progress is destroyed, no further update may arrive within 300 ms.
    EXPECT_FALSE(WaitFor([&] { return listener.updates.size() > 3; }, 300ms));
    ASSERT_EQ(listener.updates.size(), 3u);
    EXPECT_EQ(listener.updates[0].app, "application://korvel.desktop");
    EXPECT_TRUE(listener.updates[0].visible);
    EXPECT_DOUBLE_EQ(listener.updates[0].progress, 0.25);
    EXPECT_DOUBLE_EQ(listener.updates[1].progress, 0.5);
    EXPECT_FALSE(listener.updates[2].visible);
}

// No bus to be had: nothing is sent and nothing fails.
TEST(LauncherProgressWithoutBus, DoesNothingQuietly) {
    // A path that cannot exist, so the connection fails.
    app::TLauncherProgress progress(QStringLiteral("unix:path=/nonexistent/korvel-bus"));
    EXPECT_FALSE(progress.Connected());
    progress.Show(0.5);
    progress.Show(std::nullopt);
}

}  // namespace

}  // namespace korvel::test

#include "LauncherProgressTest.moc"
