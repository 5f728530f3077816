/*
 * Connects the dispatcher to Qt's event loop. The wake-up hook queues ProcessPending onto the
 * context object, and one queued call at construction drains work that was posted earlier.
 */
#include "app/DispatcherBridge.h"

#include <QMetaObject>

namespace korvel::app {

TDispatcherBridge::TDispatcherBridge(core::Dispatcher& dispatcher) : dispatcher_(dispatcher) {
    core::Dispatcher* target = &dispatcher_;
    QObject* context = &context_;
    dispatcher_.SetWakeup([target, context] {
        QMetaObject::invokeMethod(
            context, [target] { target->ProcessPending(); }, Qt::QueuedConnection);
    });
    // Work posted before the hook existed.
    QMetaObject::invokeMethod(
        context, [target] { target->ProcessPending(); }, Qt::QueuedConnection);
}

TDispatcherBridge::~TDispatcherBridge() {
    // context_ is destroyed after this body runs, and calls still queued to it are dropped with
    // it.
    dispatcher_.SetWakeup({});
}

}  // namespace korvel::app
