#pragma once

#include <QObject>
#include <QSortFilterProxyModel>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QSplitter;
class QTableView;
class QToolButton;

namespace Ui {
class Frm_Main;
}

namespace korvel::core {
struct PictureRow;
}

namespace korvel::app {

class TPictureListModel;
class TPreviewPanel;

// The page around the list: a filter box above it, the list sortable and
// with several rows selectable, the preview panel beside it (in a splitter),
// the selected row's detail line and the downloads' overall line and bar
// below it, and the folder the pictures are saved in. Made in code around
// the layout's ListView1.
class TListPanel : public QObject {
    Q_OBJECT

public:
    TListPanel(Ui::Frm_Main& ui, TPictureListModel& model, QObject* parent);

    // The keys of the selected rows, in the order the list shows them.
    std::vector<std::uint64_t> SelectedKeys() const;
    // The row with the keyboard focus (the last one clicked); null when none.
    const core::PictureRow* CurrentRow() const;
    // The row shown at the list's `viewRow` (sorted and filtered).
    const core::PictureRow* ViewRow(int viewRow) const;

    // The detail line and the preview follow the current row.
    void ShowCurrent();
    // Shows or hides the preview; at its first showing it takes a third of
    // the splitter, up to TPreviewPanel::kFirstWidth, instead of the width
    // of its note. A splitter restored afterwards keeps its own sizes.
    void ShowPreview(bool shown);

    QSortFilterProxyModel& Proxy() { return proxy_; }
    QLineEdit& FilterBox() const { return *filterBox_; }
    QLabel& DetailLine() const { return *detailLine_; }
    QLabel& OverallLine() const { return *overallLine_; }
    QProgressBar& OverallBar() const { return *overallBar_; }
    QSplitter& Splitter() const { return *splitter_; }
    TPreviewPanel& Preview() const { return *preview_; }
    // The save folder's line and the button that changes it (the window
    // gives the button its action).
    QLabel& SaveFolderLine() const { return *saveFolderLine_; }
    QToolButton& SaveFolderButton() const { return *saveFolderButton_; }
    void ShowSaveFolder(const QString& folder);

private:
    QTableView& view_;
    TPictureListModel& model_;
    QSortFilterProxyModel proxy_;
    QLineEdit* filterBox_ = nullptr;
    QLabel* detailLine_ = nullptr;
    QLabel* overallLine_ = nullptr;
    QProgressBar* overallBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    TPreviewPanel* preview_ = nullptr;
    QLabel* saveFolderLine_ = nullptr;
    QToolButton* saveFolderButton_ = nullptr;
    bool previewShown_ = false;  // the preview has shown once
};

}  // namespace korvel::app
