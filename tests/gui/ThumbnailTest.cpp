#include <gmock/gmock.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <filesystem>

#include "app/ListPanel.h"
#include "app/PictureListModel.h"
#include "app/PreviewPanel.h"
#include "app/ThumbnailCache.h"
#include "core/downloads/DownloadRunner.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

std::string Png(int width, int height, Qt::GlobalColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

class ThumbnailCache : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempDir("korvel-thumbs") + "/"; }
    void TearDown() override { RemoveTree(folder_); }

    QString Picture(const std::string& name, int width, int height,
                    Qt::GlobalColor color = Qt::red) {
        WriteFile(folder_ + name, Png(width, height, color));
        return QString::fromStdString(folder_ + name);
    }
    // The thumbnail once it is made (the first asks start it).
    static QPixmap Made(app::TThumbnailCache& cache, const QString& path) {
        QPixmap made;
        WaitFor([&] {
            made = cache.Thumbnail(path);
            return !made.isNull();
        });
        return made;
    }

    std::string folder_;
};

// The first ask returns at once with nothing: the picture is read on the
// cache's threads, and its thumbnail is announced and kept.
TEST_F(ThumbnailCache, AThumbnailIsMadeOffTheMainThreadAndKept) {
    app::TThumbnailCache cache;
    const QString path = Picture("wide.png", 400, 200);
    QSignalSpy ready(&cache, &app::TThumbnailCache::ThumbnailReady);
    EXPECT_TRUE(cache.Thumbnail(path).isNull());
    ASSERT_TRUE(WaitFor([&] { return ready.count() == 1; }));
    EXPECT_EQ(ready.at(0).at(0).toString(), path);
    const QPixmap thumbnail = cache.Thumbnail(path);
    EXPECT_EQ(thumbnail.size(), QSize(32, 16));  // fits 32 by 32, shape kept
    EXPECT_EQ(thumbnail.toImage().pixelColor(16, 8), QColor(Qt::red));
    // Kept: no second reading.
    EXPECT_FALSE(cache.Thumbnail(path).isNull());
    EXPECT_FALSE(WaitFor([&] { return ready.count() > 1; }, 200ms));
    EXPECT_EQ(cache.KeptBytes(), 32 * 16 * cache.Thumbnail(path).depth() / 8);
}

// A picture smaller than a thumbnail keeps its size; a file written again
// is read again; a file that is no picture gives none, once.
TEST_F(ThumbnailCache, SmallPicturesRewrittenFilesAndNonPictures) {
    app::TThumbnailCache cache;
    const QString small = Picture("small.png", 10, 20);
    EXPECT_EQ(Made(cache, small).size(), QSize(10, 20));

    const QString path = Picture("again.png", 64, 64, Qt::red);
    EXPECT_EQ(Made(cache, path).toImage().pixelColor(5, 5), QColor(Qt::red));
    Picture("again.png", 64, 32, Qt::blue);  // another size: another key even in the same second
    const QPixmap again = Made(cache, path);
    EXPECT_EQ(again.size(), QSize(32, 16));
    EXPECT_EQ(again.toImage().pixelColor(5, 5), QColor(Qt::blue));

    WriteFile(folder_ + "text.jpg", "no picture");
    const QString text = QString::fromStdString(folder_ + "text.jpg");
    QSignalSpy ready(&cache, &app::TThumbnailCache::ThumbnailReady);
    EXPECT_TRUE(cache.Thumbnail(text).isNull());
    ASSERT_TRUE(WaitFor([&] { return ready.count() == 1; }));
    EXPECT_TRUE(cache.Thumbnail(text).isNull());
    EXPECT_FALSE(WaitFor([&] { return ready.count() > 1; }, 200ms)) << "read again";
    EXPECT_TRUE(cache.Thumbnail(QString::fromStdString(folder_ + "missing.png")).isNull());
}

// The kept thumbnails stay within the byte budget: the oldest go.
TEST_F(ThumbnailCache, WhatIsKeptStaysWithinTheBudget) {
    const qint64 one = 32 * 32 * 4;
    app::TThumbnailCache cache(2 * one);
    const QString first = Picture("1.png", 64, 64);
    const QString second = Picture("2.png", 64, 64);
    const QString third = Picture("3.png", 64, 64);
    for (const QString& path : {first, second, third}) {
        ASSERT_FALSE(Made(cache, path).isNull());
        EXPECT_LE(cache.KeptBytes(), 2 * one);
    }
    EXPECT_EQ(cache.KeptBytes(), 2 * one);
    EXPECT_TRUE(cache.Thumbnail(first).isNull()) << "the oldest was kept";
    EXPECT_FALSE(cache.Thumbnail(third).isNull());
}

class WindowThumbnails : public WindowFixture {
protected:
    FixtureSite site_;
};

// A downloaded picture gets its thumbnail beside its address in the list;
// the preview grows with its panel beyond the old 140 pixels.
TEST_F(WindowThumbnails, DownloadedPicturesHaveThumbnailsAndALargePreview) {
    site_.AddPage("/",
                  "<html><body><img src=\"/img/red.jpg\"><img src=\"/img/b.jpg\"></body></html>");
    site_.AddFile("/img/red.jpg", {.body = Png(600, 400, Qt::red)});
    site_.AddFile("/img/b.jpg", {.body = Png(50, 50, Qt::blue), .gone = true});
    WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\n");
    OpenWindow();
    Window().resize(1400, 900);
    SearchAndWait(site_.Url("/"));
    const QAbstractItemModel& model = *Ui().ListView1->model();
    EXPECT_TRUE(model.index(0, 1).data(Qt::DecorationRole).isNull());  // not downloaded yet
    QTest::mouseClick(Ui().TB_ReDown, Qt::LeftButton);
    QPixmap thumbnail;
    EXPECT_TRUE(WaitFor([&] {
        thumbnail = model.index(0, 1).data(Qt::DecorationRole).value<QPixmap>();
        return !thumbnail.isNull();
    }));
    EXPECT_EQ(thumbnail.size(), QSize(32, 21));
    EXPECT_TRUE(WaitFor([&] { return !Window().Runner().PassRunning(); }));
    EXPECT_TRUE(model.index(1, 1).data(Qt::DecorationRole).isNull());  // failed: none
    EXPECT_GE(Ui().ListView1->rowHeight(0), 32);

    // Without thumbnails the list has none and its rows are low again.
    Window().Actions().ListThumbnails->trigger();
    EXPECT_TRUE(model.index(0, 1).data(Qt::DecorationRole).isNull());
    EXPECT_LT(Ui().ListView1->rowHeight(0), 32);
    Window().Actions().ListThumbnails->trigger();

    // Shown for the first time, the preview takes room to judge a picture.
    Window().Actions().ShowPreview->trigger();
    Ui().ListView1->selectionModel()->setCurrentIndex(
        model.index(0, 0), QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
    auto& preview = Window().ListPanel().Preview();
    ASSERT_TRUE(WaitFor([&] { return preview.HasPicture() && preview.width() >= 300; }))
        << preview.width();
    EXPECT_GT(preview.pixmap().width(), 280);
    EXPECT_LE(preview.pixmap().width(), preview.contentsRect().width());
    // It grows with its panel, never past the picture's own size.
    const int before = preview.pixmap().width();
    auto& splitter = Window().ListPanel().Splitter();
    splitter.setSizes({splitter.width() - 700, 700});
    EXPECT_TRUE(WaitFor([&] { return preview.pixmap().width() > before; }))
        << before << " " << preview.pixmap().width();
    EXPECT_LE(preview.pixmap().width(), 600);
}

// The thumbnails toggle is kept in Config.ini like the preview's: turned
// off it stays off at the next start, turned on again it stays on.
TEST_F(WindowThumbnails, TheToggleIsKeptForTheNextStart) {
    WriteFile(folder_ + "Config.ini", "[Config]\nImgSize=0\n");
    OpenWindow();
    EXPECT_TRUE(Window().Actions().ListThumbnails->isChecked());  // on by default
    const int rowHeightWith = Ui().ListView1->verticalHeader()->defaultSectionSize();
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "turned on again" : "turned off");
        Window().Actions().ListThumbnails->trigger();
        ASSERT_EQ(Window().Actions().ListThumbnails->isChecked(), shown);
        window_->close();
        window_.reset();
        EXPECT_NE(SettingsText().find(shown ? "Thumbnails=1" : "Thumbnails=0"), std::string::npos)
            << SettingsText();
        OpenWindow();
        EXPECT_EQ(Window().Actions().ListThumbnails->isChecked(), shown);
        // The list follows the restored toggle: its rows are as high as it says.
        EXPECT_EQ(Ui().ListView1->verticalHeader()->defaultSectionSize() == rowHeightWith, shown);
    }
}

}  // namespace

}  // namespace korvel::test
