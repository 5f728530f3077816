#pragma once

#include <QAbstractTableModel>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/RowSpeeds.h"
#include "core/rows/PictureRows.h"

namespace korvel::app {

class TThumbnailCache;

// The main window's list as a view of the shared picture rows. The store
// tells its observers on the main thread; this model keeps a copy of the
// rows it shows, and hands added rows to the view in batches so that a
// fast search does not relayout the list for every row.
class TPictureListModel : public QAbstractTableModel, private core::PictureRowsObserver {
    Q_OBJECT

public:
    enum Column {
        colId = 0,
        colUrl = 1,
        colSize = 2,
        colDimensions = 3,  // width × height in pixels, when the first bytes told them
        colSavePath = 4,
        colStatus = 5,
        colCount = 6
    };
    // The ID column holds IDs of six digits with the state's image.
    static constexpr int kColumnWidths[colCount] = {72, 420, 75, 90, 350, 190};
    // The value a column sorts by: numbers for the ID, the size and the
    // dimensions (by the number of pixels).
    static constexpr int kSortRole = Qt::UserRole + 1;
    // A column's text as the row holds it: the size as the server gave it
    // ("5000", "-1"), where the list shows "4.9 KB".
    static constexpr int kRowTextRole = Qt::UserRole + 2;

    explicit TPictureListModel(core::PictureRows& rows, QObject* parent = nullptr);
    ~TPictureListModel() override;

    // The store's key of the row shown at `row`; 0 when there is none.
    std::uint64_t KeyAt(int row) const;
    // The row shown at `row`; nothing when there is none.
    const core::PictureRow* RowAt(int row) const;
    // Shows the rows added so far at once instead of at the next batch.
    void Flush();
    // The minimum size that tells pending rows from skipped ones (nothing:
    // no row reaches it); the status column follows it.
    void SetThreshold(std::optional<int> threshold);
    std::optional<int> Threshold() const { return threshold_; }
    // Thumbnails of the downloaded pictures beside their addresses; null
    // shows none. The cache outlives the model or is set back to null.
    void SetThumbnails(TThumbnailCache* thumbnails);
    // The status of the rows in transfer again, with their speed now.
    void RefreshSpeeds();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void RowAdded(std::size_t index, const core::PictureRow& row) override;
    void RowChanged(std::size_t index, const core::PictureRow& row) override;
    void RowDeleted(std::size_t index) override;
    void RowsCleared() override;

    void ThumbnailReady(const QString& path);
    QString StatusText(const core::PictureRow& row) const;

    core::PictureRows& store_;
    TThumbnailCache* thumbnails_ = nullptr;
    TRowSpeeds speeds_;
    std::vector<core::PictureRow> shown_;
    std::vector<core::PictureRow> pending_;  // added to the store, not yet shown
    QTimer batchTimer_;
    std::optional<int> threshold_ = -1000;  // the minimum without an ImgSize setting
};

// The status column's text for `row` ("下载中 45%", "失败", ...); the list
// adds the speed of a row in transfer.
QString RowStatusText(const core::PictureRow& row, std::optional<int> threshold);

}  // namespace korvel::app
