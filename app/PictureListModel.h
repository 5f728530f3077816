#pragma once

#include <QAbstractTableModel>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "core/PictureRows.h"

namespace korvel::app {

// The main window's list as a view of the shared picture rows. The store
// tells its observers on the main thread; this model keeps a copy of the
// rows it shows, and hands added rows to the view in batches so that a
// fast search does not relayout the list for every row.
class TPictureListModel : public QAbstractTableModel, private core::PictureRowsObserver {
    Q_OBJECT

public:
    enum Column { colId = 0, colUrl = 1, colSize = 2, colSavePath = 3, colCount = 4 };
    static constexpr int kColumnWidths[colCount] = {46, 420, 75, 350};

    explicit TPictureListModel(core::PictureRows& rows, QObject* parent = nullptr);
    ~TPictureListModel() override;

    // The store's key of the row shown at `row`; 0 when there is none.
    std::uint64_t KeyAt(int row) const;
    // Shows the rows added so far at once instead of at the next batch.
    void Flush();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void RowAdded(std::size_t index, const core::PictureRow& row) override;
    void RowChanged(std::size_t index, const core::PictureRow& row) override;
    void RowDeleted(std::size_t index) override;
    void RowsCleared() override;

    core::PictureRows& store_;
    std::vector<core::PictureRow> shown_;
    std::vector<core::PictureRow> pending_;  // added to the store, not yet shown
    QTimer batchTimer_;
};

}  // namespace korvel::app
