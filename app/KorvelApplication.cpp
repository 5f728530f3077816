/*
 * Routes every event through the error report, so an exception thrown during delivery is shown
 * over the active window.
 */
#include "app/KorvelApplication.h"

namespace korvel::app {

TKorvelApplication::TKorvelApplication(int& argc, char** argv, TErrorReport::Sink sink)
    : QApplication(argc, argv), report_(std::move(sink)) {}

bool TKorvelApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    report_.Run(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    // After an exception, handled is still false, so Qt treats the event as not handled.
    return handled;
}

}  // namespace korvel::app
