/*
 * Serves the shared picture rows to a Qt table view. As the store's observer, the model collects
 * added rows in pending_, and a single-shot 40 ms timer moves them into shown_ in one insert.
 * Changes and deletions flush pending_ first, so a store index and a shown_ index name the same
 * row. data() turns a row into text, icons, thumbnails, tooltips and sort keys according to the
 * role. speeds_ samples the received bytes of rows in transfer so that the status text can add a
 * speed.
 */
#include "app/PictureListModel.h"

#include <QCoreApplication>
#include <QPixmap>

#include <limits>

#include "app/ReasonTexts.h"
#include "app/SizeText.h"
#include "app/ThumbnailCache.h"
#include "app/formimages.h"
#include "core/engine/ScanEngine.h"
#include "core/rows/RowStatus.h"
#include "core/settings/IntegerText.h"

namespace korvel::app {

namespace {

// Rows that arrive within this time are shown together.
constexpr int kBatchMilliseconds = 40;

// The address as the list shows it: a password written in it as "***".
// The row keeps the real one, which its download needs.
QString ShownUrl(const core::PictureRow& row) {
    return QString::fromUtf8(core::MaskUrlPasswords(row.url));
}

// "1920×1080", or nothing while the dimensions are unknown.
QString DimensionsText(const core::PictureRow& row) {
    // Either side being zero counts as unknown, so a row with only one known dimension shows
    // nothing.
    if (row.width == 0 || row.height == 0) {
        return {};
    }
    return QStringLiteral("%1×%2").arg(row.width).arg(row.height);
}

// IDs and sizes sort as numbers (a size that is no number first), the
// status by its kind, the rest as text.
QVariant SortValue(const core::PictureRow& row, int column) {
    switch (column) {
        case TPictureListModel::colId:
        case TPictureListModel::colSize: {
            // IDs and size texts are trimmed and then parsed. Text that does not parse as a
            // decimal gets the lowest qlonglong, so it comes first in ascending order.
            const auto number = core::ParseDecimal(
                core::TrimBlanks(column == TPictureListModel::colId ? row.id : row.sizeText));
            return number ? static_cast<qlonglong>(*number) : std::numeric_limits<qlonglong>::min();
        }
        case TPictureListModel::colDimensions:
            // The key is the pixel count, so 1920×1080 sorts as 2073600 and any zero side gives 0.
            // Width is widened to qlonglong before the multiply, so the product is computed in 64
            // bits.
            return static_cast<qlonglong>(row.width) * row.height;
        case TPictureListModel::colUrl:
            return ShownUrl(row);
        case TPictureListModel::colSavePath:
            return QString::fromUtf8(row.savePath);
        case TPictureListModel::colStatus:
            // The state's number outweighs the percent a thousandfold, so rows group by state and
            // then by progress: a row whose state is 2 at 45% sorts as 2045.
            return static_cast<int>(row.state) * 1000 + core::DownloadPercent(row);
        default:
            return {};
    }
}

}  // namespace

TPictureListModel::TPictureListModel(core::PictureRows& rows, QObject* parent)
    : QAbstractTableModel(parent), store_(rows) {
    // The timer is single-shot, and RowAdded starts it only when it is idle. Rows added within the
    // 40 ms after the first one therefore join that batch instead of pushing it back.
    batchTimer_.setSingleShot(true);
    batchTimer_.setInterval(kBatchMilliseconds);
    connect(&batchTimer_, &QTimer::timeout, this, &TPictureListModel::Flush);
    // Rows already in the store appear at once from this snapshot rather than through a batch.
    shown_ = store_.Snapshot();
    store_.AddObserver(this);
}

TPictureListModel::~TPictureListModel() {
    // Unregistering keeps the store from calling back into a destroyed model.
    store_.RemoveObserver(this);
}

std::uint64_t TPictureListModel::KeyAt(int row) const {
    // Any out-of-range row, negative ones included, gives key 0.
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        return 0;
    }
    return shown_[static_cast<std::size_t>(row)].key;
}

QString RowStatusText(const core::PictureRow& row, std::optional<int> threshold) {
    switch (core::StatusOf(row, threshold)) {
        case core::RowStatus::waitingForSize:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "等待大小");
        case core::RowStatus::pending:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "等待下载");
        case core::RowStatus::downloading:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "下载中 %1%")
                .arg(core::DownloadPercent(row));
        case core::RowStatus::downloaded:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "已下载");
        case core::RowStatus::skipped:
            return QCoreApplication::translate("korvel::app::TPictureListModel",
                                               "小于最小尺寸，跳过");
        case core::RowStatus::failed:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "失败");
    }
    return {};
}

const core::PictureRow* TPictureListModel::RowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        return nullptr;
    }
    // The pointer points into shown_ and stays valid only until shown_ next changes, which happens
    // on a flush, a row change, a deletion or a clear.
    return &shown_[static_cast<std::size_t>(row)];
}

void TPictureListModel::SetThreshold(std::optional<int> threshold) {
    // An unchanged threshold emits nothing. Otherwise every row's status column is repainted,
    // since the status text of any row is computed from the threshold.
    if (threshold == threshold_) {
        return;
    }
    threshold_ = threshold;
    if (!shown_.empty()) {
        emit dataChanged(index(0, colStatus),
                         index(static_cast<int>(shown_.size()) - 1, colStatus));
    }
}

void TPictureListModel::SetThumbnails(TThumbnailCache* thumbnails) {
    // Disconnecting the old cache first keeps its ThumbnailReady signals from reaching this model
    // after the cache is replaced.
    if (thumbnails_ != nullptr) {
        disconnect(thumbnails_, nullptr, this, nullptr);
    }
    thumbnails_ = thumbnails;
    if (thumbnails_ != nullptr) {
        connect(thumbnails_, &TThumbnailCache::ThumbnailReady, this,
                &TPictureListModel::ThumbnailReady);
    }
    if (!shown_.empty()) {
        // Only the address column's decoration role is refreshed, so the view asks for thumbnails
        // again or drops them.
        emit dataChanged(index(0, colUrl), index(static_cast<int>(shown_.size()) - 1, colUrl),
                         {Qt::DecorationRole});
    }
}

void TPictureListModel::ThumbnailReady(const QString& path) {
    // Saved paths are compared as UTF-8 bytes. Every row with that path is repainted, not only the
    // first one.
    const std::string bytes = path.toUtf8().toStdString();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        if (shown_[i].savePath == bytes) {
            const int at = static_cast<int>(i);
            emit dataChanged(index(at, colUrl), index(at, colUrl), {Qt::DecorationRole});
        }
    }
}

void TPictureListModel::RefreshSpeeds() {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        // Only rows in transfer are repainted; their status text asks speeds_ for the speed at the
        // moment of painting.
        if (shown_[i].downloading) {
            const int at = static_cast<int>(i);
            emit dataChanged(index(at, colStatus), index(at, colStatus), {Qt::DisplayRole});
        }
    }
}

QString TPictureListModel::StatusText(const core::PictureRow& row) const {
    QString text = RowStatusText(row, threshold_);
    if (row.downloading) {
        // The speed is appended only when speeds_ returns one for the row's key; otherwise the
        // plain status is shown.
        if (const auto speed = speeds_.Speed(row.key, TRowSpeeds::Clock::now())) {
            text += QStringLiteral("  ") + HumanSpeed(*speed);
        }
    }
    return text;
}

void TPictureListModel::Flush() {
    // Stopping the timer means an explicit flush is not followed by an empty timed one.
    batchTimer_.stop();
    if (pending_.empty()) {
        return;
    }
    const int first = static_cast<int>(shown_.size());
    // The batch is appended at the end: with 5 rows shown and 3 pending, the inserted range is
    // rows 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(pending_.size()) - 1);
    shown_.insert(shown_.end(), std::make_move_iterator(pending_.begin()),
                  std::make_move_iterator(pending_.end()));
    pending_.clear();
    endInsertRows();
}

int TPictureListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: no valid parent has rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TPictureListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TPictureListModel::data(const QModelIndex& index, int role) const {
    // An index past the end of shown_, such as a stale one, gets an empty value.
    if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) {
        return {};
    }
    const core::PictureRow& row = shown_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DecorationRole && index.column() == colId) {
        // The ID column's icon is picked from ImageList1 by the number of the row's state.
        return ImageList1(static_cast<int>(row.state));
    }
    // Thumbnails appear only for downloaded rows and only while a cache is set; a null pixmap from
    // the cache gives no icon.
    if (role == Qt::DecorationRole && index.column() == colUrl && thumbnails_ != nullptr &&
        row.state == core::RowState::rowDownloaded) {
        const QPixmap thumbnail = thumbnails_->Thumbnail(QString::fromUtf8(row.savePath));
        return thumbnail.isNull() ? QVariant() : QVariant(thumbnail);
    }
    // This role is answered before any display logic, so every column sorts by SortValue. It
    // applies only to a proxy whose sort role is kSortRole.
    if (role == kSortRole) {
        return SortValue(row, index.column());
    }
    // Numbers line up on the right.
    if (role == Qt::TextAlignmentRole &&
        (index.column() == colId || index.column() == colSize || index.column() == colDimensions)) {
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (index.column() == colSize &&
        (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == kRowTextRole)) {
        // A size that PositiveSize accepts is shown short in the cell and exact in the tooltip.
        // Otherwise the server's text is shown as is, and kRowTextRole always gives the raw text.
        // This branch returns early, so on this column a failure reason never becomes the tooltip.
        const auto bytes = PositiveSize(row.sizeText);
        if (role == kRowTextRole || !bytes) {
            return QString::fromUtf8(row.sizeText);
        }
        return role == Qt::DisplayRole ? HumanSize(*bytes) : ExactSize(*bytes);
    }
    // For every other column the raw text is the display text, so kRowTextRole continues to the
    // display switch below.
    if (role == kRowTextRole) {
        role = Qt::DisplayRole;
    }
    // A failed row, or one skipped for its pixels, tells why wherever the
    // pointer rests on it.
    if (role == Qt::ToolTipRole && (row.state == core::RowState::rowFailed || row.belowPixels) &&
        !row.reason.empty()) {
        return ReasonText(core::MaskUrlPasswords(row.reason), QStringLiteral("\n"));
    }
    // A picture not kept again names the file that holds its bytes.
    if (role == Qt::ToolTipRole && !row.duplicateOf.empty()) {
        return DuplicateText(row.duplicateOf);
    }
    // Any other role, such as edit, font or colour, has no value.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    // A thumbnail's address tells which full-size picture it stands for.
    if (role == Qt::ToolTipRole && index.column() == colUrl && !row.fullSizeUrl.empty()) {
        return ShownUrl(row) + QStringLiteral("\n") +
               QCoreApplication::translate("korvel::app::TPictureListModel", "缩略图，原图：%1")
                   .arg(QString::fromUtf8(core::MaskUrlPasswords(row.fullSizeUrl)));
    }
    // A tooltip that matches none of the cases above shows the same text as the cell.
    switch (index.column()) {
        case colStatus:
            return StatusText(row);
        case colId:
            return QString::fromUtf8(row.id);
        case colUrl:
            return ShownUrl(row);
        case colSize:
            return QString::fromUtf8(row.sizeText);
        case colDimensions:
            return DimensionsText(row);
        case colSavePath:
            return QString::fromUtf8(row.savePath);
        default:
            return {};
    }
}

QVariant TPictureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Vertical headers and other roles keep the base class's answer.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case colId:
            return QStringLiteral("ID");
        case colUrl:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "图片路径");
        case colSize:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "大小");
        case colDimensions:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "尺寸");
        case colSavePath:
            // The picture's file, not its folder.
            return QCoreApplication::translate("korvel::app::TPictureListModel", "保存为");
        case colStatus:
            return QCoreApplication::translate("korvel::app::TPictureListModel", "状态");
        default:
            return {};
    }
}

// The store's index is not used: a new row is taken to be the last one, because Flush appends
// pending_ to the end of shown_.
void TPictureListModel::RowAdded(std::size_t /*index*/, const core::PictureRow& row) {
    pending_.push_back(row);
    if (!batchTimer_.isActive()) {
        batchTimer_.start();
    }
}

// The store's indices count every row it holds: the pending ones are shown
// first so that the index names the same row here.
void TPictureListModel::RowChanged(std::size_t index, const core::PictureRow& row) {
    Flush();
    if (index >= shown_.size()) {
        return;
    }
    // Only rows in transfer are sampled. Any other change drops the row's samples, so a later
    // transfer measures its speed afresh.
    if (row.downloading) {
        speeds_.Sample(row.key, row.received, TRowSpeeds::Clock::now());
    } else {
        speeds_.Forget(row.key);
    }
    shown_[index] = row;
    const int at = static_cast<int>(index);
    // Every column of the row is repainted, since any of its fields may have changed.
    emit dataChanged(this->index(at, 0), this->index(at, colCount - 1));
}

void TPictureListModel::RowDeleted(std::size_t index) {
    Flush();
    if (index >= shown_.size()) {
        return;
    }
    const int at = static_cast<int>(index);
    // The row's speed samples are dropped before the row itself is removed.
    speeds_.Forget(shown_[index].key);
    beginRemoveRows({}, at, at);
    shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(index));
    endRemoveRows();
}

void TPictureListModel::RowsCleared() {
    // Pending rows are dropped, not flushed, and a single model reset replaces any row-by-row
    // removal.
    batchTimer_.stop();
    pending_.clear();
    speeds_.Clear();
    beginResetModel();
    shown_.clear();
    endResetModel();
}

}  // namespace korvel::app
