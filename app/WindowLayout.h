#pragma once

class QComboBox;
class QHeaderView;
class QMainWindow;
class QSplitter;
class QAction;

namespace korvel::core {
class Settings;
}

namespace korvel::app {

// What of the window's layout is kept in Config.ini between runs: the
// window's geometry, the list's columns, the splitter beside the list, the
// last picture type, the preview toggle and the thumbnails toggle.
struct TWindowLayout {
    QMainWindow& window;
    QHeaderView& columns;
    QSplitter& splitter;
    QComboBox& type;
    QAction& preview;
    QAction& thumbnails;
};

// Restores what the settings hold; a missing or damaged value leaves that
// part as it is.
void RestoreWindowLayout(const TWindowLayout& layout, const core::Settings& settings);
// Writes every part. Throws SettingsWriteError when refused.
void SaveWindowLayout(const TWindowLayout& layout, core::Settings& settings);

}  // namespace korvel::app
