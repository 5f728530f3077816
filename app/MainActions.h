#pragma once

#include <QString>

class QAction;
class QMainWindow;

namespace Ui {
class Frm_Main;
}

namespace korvel::app {

// The commands that the window adds to its described ones: downloads
// (stop, retry), the selected rows (open, open folder, copy address,
// delete), the preview toggle and the keyboard's ways to the address box.
// Their menus come after "文件" and before "帮助"; the list's context menu
// offers the row commands.
struct TMainActions {
    QAction* StopDownloads = nullptr;
    QAction* RetrySelected = nullptr;
    QAction* RetryAll = nullptr;
    QAction* DownloadSelected = nullptr;
    QAction* OpenFile = nullptr;
    QAction* OpenFolder = nullptr;
    QAction* CopyAddress = nullptr;
    QAction* DeleteRows = nullptr;
    QAction* ShowPreview = nullptr;  // checkable, off by default
    QAction* FocusAddress = nullptr;
    QAction* ListThumbnails = nullptr;  // checkable, on by default
    QAction* ChooseSaveFolder = nullptr;
};

// Makes the actions, their menus and shortcuts (F1 help, Ctrl+F address,
// Delete, Ctrl+O/Ctrl+S/Ctrl+Q for the jobs and exit), gives the menus Alt
// mnemonics, and sets the list's context menu.
TMainActions MakeMainActions(QMainWindow& window, Ui::Frm_Main& ui);

// `text` with an Alt mnemonic for `letter`: "&File" when the text begins
// with it, else "文件(&F)"; unchanged when it has one.
QString WithMnemonic(const QString& text, QChar letter);

}  // namespace korvel::app
