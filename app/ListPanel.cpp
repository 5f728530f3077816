/*
 * Builds the list tab around the picture list. A sort and filter proxy sits between the model and
 * the table, and the tab adds a filter box, a splitter with a hidden preview, and lines for the
 * current row's detail, the overall progress and the save folder. The view works with proxy rows,
 * so they are mapped to source rows before the model's KeyAt and RowAt are called. ShowCurrent
 * refreshes the detail line and the preview whenever the current index, the model's data or the
 * whole model changes.
 */
#include "app/ListPanel.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/PictureListModel.h"
#include "app/PreviewPanel.h"
#include "app/ReasonTexts.h"
#include "core/engine/ScanEngine.h"
#include "core/rows/PictureRow.h"
#include "ui_Frm_Main.h"

namespace korvel::app {

TListPanel::TListPanel(Ui::Frm_Main& ui, TPictureListModel& model, QObject* parent)
    : QObject(parent), view_(*ui.ListView1), model_(model) {
    proxy_.setSourceModel(&model_);
    // Sorting reads the model's kSortRole rather than the displayed text.
    proxy_.setSortRole(TPictureListModel::kSortRole);
    proxy_.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_.setFilterKeyColumn(-1);  // any column: address, save path, status
    // The list opens in the order the links were found; a header click sorts.
    proxy_.sort(-1);
    view_.setModel(&proxy_);
    view_.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Matches the proxy's unsorted state, so no column header shows a sort arrow at first.
    view_.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_.setSortingEnabled(true);
    view_.horizontalHeader()->setSortIndicatorShown(true);
    // The list is one Tab stop: the arrows move within it, Tab leaves it.
    view_.setTabKeyNavigation(false);

    QWidget& page = *ui.TabSheet1;
    auto& layout = *ui.TabSheet1Layout;

    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(4, 2, 4, 2);
    auto* filterLabel =
        new QLabel(QCoreApplication::translate("korvel::app::TListPanel", "筛选(&I):"), &page);
    filterLabel->setObjectName(QStringLiteral("FilterLabel"));
    filterBox_ = new QLineEdit(&page);
    filterBox_->setObjectName(QStringLiteral("FilterBox"));
    filterBox_->setClearButtonEnabled(true);
    filterBox_->setPlaceholderText(
        QCoreApplication::translate("korvel::app::TListPanel", "按地址、保存路径或状态筛选"));
    filterLabel->setBuddy(filterBox_);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filterBox_, 1);
    // The filter is a fixed string, matched literally with case ignored, so characters such as "."
    // or "*" typed into the box have no special meaning.
    connect(filterBox_, &QLineEdit::textChanged, this,
            [this](const QString& text) { proxy_.setFilterFixedString(text); });

    splitter_ = new QSplitter(Qt::Horizontal, &page);
    splitter_->setObjectName(QStringLiteral("ListSplitter"));
    // The view is taken out of the designer's layout and moved into the splitter. The splitter is
    // added back to the layout further down.
    layout.removeWidget(&view_);
    splitter_->addWidget(&view_);
    preview_ = new TPreviewPanel(splitter_);
    splitter_->addWidget(preview_);
    splitter_->setStretchFactor(0, 4);
    splitter_->setStretchFactor(1, 1);
    // The list cannot be collapsed by dragging the splitter handle; the preview keeps the default.
    splitter_->setCollapsible(0, false);
    preview_->hide();  // off until the menu turns it on

    detailLine_ = new QLabel(&page);
    detailLine_->setObjectName(QStringLiteral("DetailLine"));
    detailLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailLine_->setContentsMargins(4, 1, 4, 1);

    auto* overallRow = new QHBoxLayout;
    overallRow->setContentsMargins(4, 1, 4, 2);
    overallLine_ = new QLabel(&page);
    overallLine_->setObjectName(QStringLiteral("OverallLine"));
    overallBar_ = new QProgressBar(&page);
    overallBar_->setObjectName(QStringLiteral("OverallBar"));
    // The bar counts in thousandths rather than percent.
    overallBar_->setRange(0, 1000);
    overallBar_->setValue(0);
    overallBar_->setTextVisible(false);
    overallBar_->setMaximumHeight(14);
    overallRow->addWidget(overallLine_, 1);
    overallRow->addWidget(overallBar_, 1);

    // Where the pictures go, and the way to choose another folder.
    auto* folderRow = new QHBoxLayout;
    folderRow->setContentsMargins(4, 1, 4, 1);
    auto* folderLabel =
        new QLabel(QCoreApplication::translate("korvel::app::TListPanel", "保存到:"), &page);
    saveFolderLine_ = new QLabel(&page);
    saveFolderLine_->setObjectName(QStringLiteral("SaveFolderLine"));
    saveFolderLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    saveFolderButton_ = new QToolButton(&page);
    saveFolderButton_->setObjectName(QStringLiteral("SaveFolderButton"));
    saveFolderButton_->setAutoRaise(true);
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(saveFolderLine_, 1);
    folderRow->addWidget(saveFolderButton_);

    // Added in reading order below whatever the designer's layout already holds: filter, list with
    // preview, detail line, progress row, folder row.
    layout.addLayout(filterRow);
    layout.addWidget(splitter_, 1);
    layout.addWidget(detailLine_);
    layout.addLayout(overallRow);
    layout.addLayout(folderRow);

    // Tab goes through the window in the order it reads: the address, its
    // search button, the type, the filter, then the list.
    QWidget::setTabOrder(ui.Combo_Url, ui.SP_Find);
    QWidget::setTabOrder(ui.SP_Find, ui.Combo_Filter);
    QWidget::setTabOrder(ui.Combo_Filter, filterBox_);
    QWidget::setTabOrder(filterBox_, &view_);
    QWidget::setTabOrder(&view_, saveFolderButton_);

    // The address column takes the room a wide window gives.
    auto& header = *view_.horizontalHeader();
    header.setStretchLastSection(false);
    // Because the last section does not stretch, the address column alone takes any spare width.
    header.setSectionResizeMode(TPictureListModel::colUrl, QHeaderView::Stretch);
    header.setSectionsMovable(true);

    // All three signals refresh the detail line, since each of them can change the current row or
    // what it shows.
    connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShowCurrent(); });
    connect(&model_, &QAbstractItemModel::dataChanged, this, [this] { ShowCurrent(); });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { ShowCurrent(); });
}

void TListPanel::ShowPreview(bool shown) {
    preview_->setVisible(shown);
    // Sizes are set only the first time the preview is shown; later toggles keep whatever the user
    // dragged.
    if (!shown || previewShown_) {
        return;
    }
    previewShown_ = true;
    // Before the window is laid out the splitter has no width yet: the
    // shares are kept when it gets one.
    const int total = std::max(splitter_->width(), 3 * TPreviewPanel::kFirstWidth);
    // Because total is at least 3 × kFirstWidth, total / 3 is never below kFirstWidth, so width
    // always comes out as kFirstWidth. A splitter narrower than that is sized as though it were 3
    // × kFirstWidth wide.
    const int width = std::min(TPreviewPanel::kFirstWidth, total / 3);
    // A preview that is already at least that wide keeps its size.
    if (preview_->width() < width) {
        splitter_->setSizes({total - width, width});
    }
}

void TListPanel::ShowSaveFolder(const QString& folder) {
    saveFolderLine_->setText(folder);
    saveFolderLine_->setToolTip(folder);
}

std::vector<std::uint64_t> TListPanel::SelectedKeys() const {
    QModelIndexList selected = view_.selectionModel()->selectedRows();
    // Sorted by view row, so the keys come back in the order the list shows them.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::uint64_t> keys;
    for (const auto& index : selected) {
        // View rows differ from model rows once the proxy sorts or filters, so each one is mapped
        // first.
        keys.push_back(model_.KeyAt(proxy_.mapToSource(index).row()));
    }
    return keys;
}

const core::PictureRow* TListPanel::ViewRow(int viewRow) const {
    // Column 0 is enough to find the row. A view row out of range gives an invalid index, and so
    // nullptr.
    const QModelIndex source = proxy_.mapToSource(proxy_.index(viewRow, 0));
    return source.isValid() ? model_.RowAt(source.row()) : nullptr;
}

const core::PictureRow* TListPanel::CurrentRow() const {
    const QModelIndex current = view_.selectionModel()->currentIndex();
    return current.isValid() ? ViewRow(current.row()) : nullptr;
}

void TListPanel::ShowCurrent() {
    const core::PictureRow* row = CurrentRow();
    if (row == nullptr) {
        detailLine_->clear();
        // The preview is updated only while it is visible.
        if (preview_->isVisible()) {
            preview_->ShowPicture({});
        }
        return;
    }
    // The row's id followed by its status text, which depends on the model's threshold.
    QString detail = QStringLiteral("%1  %2").arg(QString::fromUtf8(row->id),
                                                  RowStatusText(*row, model_.Threshold()));
    if (row->state == core::RowState::rowFailed && !row->reason.empty()) {
        detail += QStringLiteral(": ") +
                  ReasonText(core::MaskUrlPasswords(row->reason), QStringLiteral(": "));
    }
    detailLine_->setText(detail);
    if (preview_->isVisible()) {
        // Only a downloaded row has a picture on disk to show; rows in any other state get an
        // empty path.
        preview_->ShowPicture(row->state == core::RowState::rowDownloaded
                                  ? QString::fromUtf8(row->savePath)
                                  : QString());
    }
}

}  // namespace korvel::app
