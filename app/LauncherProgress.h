#pragma once

#include <QString>

#include <optional>

namespace korvel::app {

// The downloads' progress on the desktop's task bar or dock, where the
// desktop listens for it: the launcher entry signal
// (com.canonical.Unity.LauncherEntry, "Update") on the D-Bus session bus,
// which Ubuntu's dock, KDE's task manager and others show on the program's
// icon. Without a session bus (or a build without D-Bus) it does nothing,
// quietly: the window title still shows the progress.
class TLauncherProgress {
public:
    // `busAddress` empty: the session bus; else the bus at that address
    // (tests). `desktopFile` names the program's .desktop entry.
    explicit TLauncherProgress(const QString& busAddress = QString(),
                               const QString& desktopFile = QStringLiteral("korvel.desktop"));
    ~TLauncherProgress();
    TLauncherProgress(const TLauncherProgress&) = delete;
    TLauncherProgress& operator=(const TLauncherProgress&) = delete;

    // The fraction done (0 to 1), or nothing to hide the progress. Sent
    // only when it changes by a permille or more, or shows or hides.
    void Show(std::optional<double> fraction);
    // A bus was reached.
    bool Connected() const { return connected_; }

private:
    QString connectionName_;
    QString appUri_;
    bool connected_ = false;
    std::optional<int> shownPermille_;
    bool shownOnce_ = false;
};

}  // namespace korvel::app
