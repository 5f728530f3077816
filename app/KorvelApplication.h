#pragma once

#include <QApplication>

#include "app/ErrorReport.h"

namespace korvel::app {

// The desktop program's application object. Every event passes through
// notify, so an exception that a window handler lets escape ends up in the
// general error report instead of ending the program.
class TKorvelApplication : public QApplication {
    Q_OBJECT

public:
    // An empty sink shows the report in a message box.
    TKorvelApplication(int& argc, char** argv, TErrorReport::Sink sink = {});

    const TErrorReport& ErrorReport() const { return report_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TErrorReport report_;
};

}  // namespace korvel::app
