// The list's dimensions column and the reason of a row skipped for its
// pixels.

#include <gtest/gtest.h>

#include "app/PictureListModel.h"
#include "core/downloads/PassRules.h"
#include "core/rows/PictureRows.h"
#include "platform/Dispatcher.h"

namespace korvel::app {
namespace {

// Rows reach the model only when it is flushed, so `Flush` must run after the three `Add` calls
// and before `rowCount` can report 3.
TEST(PictureListColumns, ShowsTheDimensionsAndWhyARowWasSkipped) {
    platform::Dispatcher dispatcher;
    core::PictureRows rows(dispatcher);
    TPictureListModel model(rows);
    core::PictureRow large;
    large.id = "1";
    large.url = "http://site.example/large.jpg";
    large.sizeText = "500000";
    large.width = 1920;
    large.height = 1080;
    core::PictureRow small = large;
    small.id = "2";
    small.url = "http://site.example/small.png";
    small.width = 64;
    small.height = 48;
    // Only `small` goes through `ApplyPixelMinimum`: 64×48 is below the 100 by 100 minimum in both
    // sides, so it becomes the skipped row, while `large` was copied into it before the call and
    // stays untouched.
    core::ApplyPixelMinimum(small, {100, 100});
    core::PictureRow unknown = large;
    unknown.id = "3";
    // Zero width and height leave the dimensions cell of this row empty, as the check on row 2
    // below expects.
    unknown.width = unknown.height = 0;
    for (const auto& row : {large, small, unknown}) {
        rows.Add(row);
    }
    model.Flush();
    ASSERT_EQ(model.rowCount(), 3);

    const auto cell = [&model](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    };
    EXPECT_EQ(model.headerData(TPictureListModel::colDimensions, Qt::Horizontal, Qt::DisplayRole)
                  .toString(),
              QStringLiteral("尺寸"));
    EXPECT_EQ(cell(0, TPictureListModel::colDimensions).toString(), QStringLiteral("1920×1080"));
    EXPECT_EQ(cell(1, TPictureListModel::colDimensions).toString(), QStringLiteral("64×48"));
    // The sort role compares pixel counts, 1920×1080 = 2073600 against 64×48 = 3072, rather than
    // the displayed text.
    EXPECT_EQ(cell(2, TPictureListModel::colDimensions).toString(), QString());
    // Sorted by the number of pixels.
    EXPECT_GT(cell(0, TPictureListModel::colDimensions, TPictureListModel::kSortRole).toLongLong(),
              cell(1, TPictureListModel::colDimensions, TPictureListModel::kSortRole).toLongLong());

    EXPECT_EQ(cell(1, TPictureListModel::colStatus).toString(),
              QStringLiteral("小于最小尺寸，跳过"));
    EXPECT_EQ(cell(0, TPictureListModel::colStatus).toString(), QStringLiteral("等待下载"));
    // The skipped row's reason sits in the address column's tooltip and quotes the pixels with a
    // plain "x", while the dimensions column uses "×".
    const QString why = cell(1, TPictureListModel::colUrl, Qt::ToolTipRole).toString();
    EXPECT_TRUE(why.startsWith(QStringLiteral("图片的宽或高小于最小像素，跳过")))
        << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("64x48"))) << why.toStdString();
    EXPECT_TRUE(cell(0, TPictureListModel::colUrl, Qt::ToolTipRole).toString() !=
                why);  // a row that is not skipped has no such reason
}

}  // namespace
}  // namespace korvel::app
