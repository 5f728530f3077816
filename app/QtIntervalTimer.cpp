#include "app/QtIntervalTimer.h"

#include <QMetaObject>
#include <QThread>

namespace korvel::app {

TQtIntervalTimer::TQtIntervalTimer(std::chrono::milliseconds interval) : interval_(interval) {
    timer_.setInterval(interval_);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (tick_) {
            tick_();
        }
    });
}

void TQtIntervalTimer::SetEnabled(bool enabled) {
    enabled_.store(enabled);
    if (QThread::currentThread() == timer_.thread()) {
        Apply();
        return;
    }
    // A QTimer is started and stopped only on its own thread.
    QMetaObject::invokeMethod(
        &timer_, [this] { Apply(); }, Qt::QueuedConnection);
}

bool TQtIntervalTimer::Enabled() const {
    return enabled_.load();
}

// Enabling a running timer keeps its rhythm, as a window timer does.
void TQtIntervalTimer::Apply() {
    const bool enabled = enabled_.load();
    if (enabled && !timer_.isActive()) {
        timer_.start();
    } else if (!enabled && timer_.isActive()) {
        timer_.stop();
    }
}

}  // namespace korvel::app
