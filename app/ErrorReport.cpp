/*
 * Delivers error messages to a sink or to a critical message box. If delivering the message itself
 * throws, it falls back to standard error.
 */
#include "app/ErrorReport.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

namespace korvel::app {

TErrorReport::TErrorReport(Sink sink) : sink_(std::move(sink)) {}

void TErrorReport::Show(QWidget* parent, const QString& message) const {
    if (sink_) {
        sink_(parent, message);
        return;
    }
    // Modal: returns only after the user closes the box.
    QMessageBox::critical(parent, QStringLiteral("Korvel"), message);
}

QString TErrorReport::UnknownError() {
    return QCoreApplication::translate("korvel::app::TErrorReport", "未知错误");
}

void TErrorReport::ShowNoThrow(QWidget* parent, const QString& message) const noexcept {
    try {
        Show(parent, message);
    } catch (...) {
        // The report itself failed: the message must still reach someone.
        std::fprintf(stderr, "korvel: %s\n", message.toLocal8Bit().constData());
    }
}

}  // namespace korvel::app
