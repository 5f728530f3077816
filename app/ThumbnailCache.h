#pragma once

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace korvel::app {

// Small pictures of downloaded files for the list. Each is read scaled
// (QImageReader reads only what the small size needs) on a thread of the
// cache's own pool, never on the main thread, and kept by file and
// modification time: a file written again gets a new one. What is kept is
// bounded by a byte budget; the least recently used go first.
class TThumbnailCache : public QObject {
    Q_OBJECT

public:
    static constexpr int kSide = 32;  // a thumbnail fits a square of this side
    static constexpr qint64 kDefaultBudget = 16 * 1024 * 1024;

    explicit TThumbnailCache(qint64 byteBudget = kDefaultBudget, QObject* parent = nullptr);
    // Waits for the pictures being read.
    ~TThumbnailCache() override;

    // The thumbnail of the file at `path` as it is now; a null pixmap while
    // it is being made (ThumbnailReady follows), or when the file is missing
    // or no picture Qt can read. Main thread; never reads the picture here.
    QPixmap Thumbnail(const QString& path);
    // The bytes the kept thumbnails take.
    qint64 KeptBytes() const { return cache_.totalCost(); }
    // Waits until no picture is being read (tests).
    bool WaitForIdle(int milliseconds) { return pool_.waitForDone(milliseconds); }

signals:
    // The thumbnail of `path` is ready, or its file could not be read.
    void ThumbnailReady(const QString& path);

private:
    void Made(const QString& key, const QString& path, const QImage& image);

    QThreadPool pool_;
    QCache<QString, QPixmap> cache_;
    QSet<QString> making_;    // keys being read
    QSet<QString> unusable_;  // keys whose file could not be read as a picture
};

}  // namespace korvel::app
