// The window's list shows a found link without its password, while the row
// keeps the real address that its download needs.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/PictureListModel.h"
#include "core/rows/PictureRows.h"
#include "platform/Dispatcher.h"

namespace korvel::app {
namespace {

TEST(ShownRows, TheListShowsNoPasswordOfAFoundLink) {
    int argc = 1;
    char name[] = "shown_rows_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    platform::Dispatcher dispatcher;
    core::PictureRows rows(dispatcher);
    TPictureListModel model(rows);
    core::PictureRow row;
    row.id = "000001";
    row.url = "http://u:L1nkSecret@site.example/x.jpg";
    row.sizeText = "5";
    row.state = core::RowState::rowFailed;
    row.reason = "http://u:L1nkSecret@site.example/x.jpg: HTTP status 500";
    rows.Add(row);
    model.Flush();
    ASSERT_EQ(model.rowCount(), 1);

    const QModelIndex url = model.index(0, TPictureListModel::colUrl);
    for (const int role : {int(Qt::DisplayRole), TPictureListModel::kSortRole}) {
        const QString shown = model.data(url, role).toString();
        EXPECT_EQ(shown.toStdString(), "http://u:***@site.example/x.jpg") << role;
    }
    // The failed row's reason, shown wherever the pointer rests on it.
    const QString reason = model.data(url, Qt::ToolTipRole).toString();
    EXPECT_TRUE(reason.contains("HTTP status 500")) << reason.toStdString();
    EXPECT_FALSE(reason.contains("L1nkSecret")) << reason.toStdString();
    ASSERT_NE(model.RowAt(0), nullptr);
    EXPECT_EQ(model.RowAt(0)->url, row.url);
}

}  // namespace
}  // namespace korvel::app
