#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace korvel::app {

// The application's general error report. An exception that leaves a window
// handler is shown to the user, the rest of that handler is skipped, and the
// program goes on.
class TErrorReport {
public:
    using Sink = std::function<void(QWidget* parent, const QString& message)>;

    // An empty sink shows a modal message box over `parent`.
    explicit TErrorReport(Sink sink = {});

    void Show(QWidget* parent, const QString& message) const;

    // Runs one handler under the report. Returns false when it ended by an
    // exception (which has then been shown).
    template <typename Handler>
    bool Run(QWidget* parent, Handler&& handler) const noexcept {
        try {
            handler();
            return true;
        } catch (const std::exception& error) {
            ShowNoThrow(parent, QString::fromUtf8(error.what()));
        } catch (...) {
            ShowNoThrow(parent, UnknownError());
        }
        return false;
    }

private:
    void ShowNoThrow(QWidget* parent, const QString& message) const noexcept;
    static QString UnknownError();

    Sink sink_;
};

}  // namespace korvel::app
