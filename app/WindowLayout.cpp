/*
 * Carries the main window's layout to and from the settings section. Qt's binary states for the
 * geometry, the list header and the splitter are kept as base64 text, while the type choice and
 * the two toggles are kept as plain text. Restoring applies only the values that are present and
 * does the splitter last; saving writes every key each time.
 */
#include "app/WindowLayout.h"

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QSplitter>

#include <string>

#include "core/settings/Settings.h"

namespace korvel::app {

namespace {

using core::Settings;

// An unset key reads as an empty string and so gives an empty array, which the callers take as
// nothing to restore.
QByteArray ReadState(const Settings& settings, const char* key) {
    const std::string text = settings.ReadString(Settings::kSection, key, "");
    return QByteArray::fromBase64(QByteArray::fromStdString(text));
}

void WriteState(Settings& settings, const char* key, const QByteArray& state) {
    settings.WriteString(Settings::kSection, key, state.toBase64().toStdString());
}

}  // namespace

void RestoreWindowLayout(const TWindowLayout& layout, const core::Settings& settings) {
    if (const auto geometry = ReadState(settings, Settings::kWindowGeometry); !geometry.isEmpty()) {
        layout.window.restoreGeometry(geometry);
    }
    if (const auto columns = ReadState(settings, Settings::kListColumns); !columns.isEmpty()) {
        layout.columns.restoreState(columns);
    }
    const std::string type = settings.ReadString(Settings::kSection, Settings::kLastType, "");
    if (!type.empty()) {
        // On a combo box that is not editable, a stored type that matches no item leaves the
        // current choice unchanged.
        layout.type.setCurrentText(QString::fromUtf8(type));
    }
    // Only a stored 1 turns the preview on; unset, 0 or any other number means off.
    const bool preview = settings.ReadInteger(Settings::kSection, Settings::kPreview, 0) == 1;
    if (layout.preview.isChecked() != preview) {
        // Flipped through trigger so the action's triggered handlers run as on a click, and only
        // when the state differs, since each trigger flips it.
        layout.preview.trigger();
    }
    // Thumbnails are on unless the user turned them off.
    const bool thumbnails = settings.ReadInteger(Settings::kSection, Settings::kThumbnails, 1) != 0;
    if (layout.thumbnails.isChecked() != thumbnails) {
        layout.thumbnails.trigger();
    }
    // After the preview: its first showing gives it a share the saved
    // sizes then replace.
    if (const auto splitter = ReadState(settings, Settings::kSplitter); !splitter.isEmpty()) {
        layout.splitter.restoreState(splitter);
    }
}

// The toggles are written as 1 or 0, the values the restore side reads back.
void SaveWindowLayout(const TWindowLayout& layout, core::Settings& settings) {
    WriteState(settings, Settings::kWindowGeometry, layout.window.saveGeometry());
    WriteState(settings, Settings::kListColumns, layout.columns.saveState());
    WriteState(settings, Settings::kSplitter, layout.splitter.saveState());
    settings.WriteString(Settings::kSection, Settings::kLastType,
                         layout.type.currentText().toUtf8().toStdString());
    settings.WriteString(Settings::kSection, Settings::kPreview,
                         layout.preview.isChecked() ? "1" : "0");
    settings.WriteString(Settings::kSection, Settings::kThumbnails,
                         layout.thumbnails.isChecked() ? "1" : "0");
}

}  // namespace korvel::app
