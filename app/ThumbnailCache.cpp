#include "app/ThumbnailCache.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <functional>

namespace korvel::app {

namespace {

// The file's key: its path and the time it was last written, so that a
// picture downloaded again is read again.
QString KeyOf(const QFileInfo& file) {
    return file.absoluteFilePath() + QLatin1Char('|') +
           QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
           QString::number(file.size());
}

// Runs on the pool: reads the picture at the size of a thumbnail.
QImage ReadSmall(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() &&
        (full.width() > TThumbnailCache::kSide || full.height() > TThumbnailCache::kSide)) {
        reader.setScaledSize(
            full.scaled(TThumbnailCache::kSide, TThumbnailCache::kSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    // A reader that cannot scale while reading gives the full picture.
    if (!image.isNull() &&
        (image.width() > TThumbnailCache::kSide || image.height() > TThumbnailCache::kSide)) {
        image = image.scaled(TThumbnailCache::kSide, TThumbnailCache::kSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

// Qt's thread pool hands a task to its thread under locks of its own, which
// the thread sanitizer cannot see (Qt is not built with it): these marks
// tell it of that order, so that the task's captures are not taken for a
// race. They are nothing in other builds.
// The mark is no capture of a task, so that reading it reads nothing the
// task was given.
[[maybe_unused]] char handOffMark = 0;

void HandOffSent() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&handOffMark);
#endif
}

void HandOffReceived() {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&handOffMark);
#endif
}

}  // namespace

TThumbnailCache::TThumbnailCache(qint64 byteBudget, QObject* parent) : QObject(parent) {
    cache_.setMaxCost(static_cast<qsizetype>(byteBudget));
    // Reading pictures is disk-bound; two at once keep the list responsive.
    pool_.setMaxThreadCount(2);
}

TThumbnailCache::~TThumbnailCache() {
    pool_.clear();
    pool_.waitForDone();
}

QPixmap TThumbnailCache::Thumbnail(const QString& path) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        return {};
    }
    const QString key = KeyOf(file);
    if (const QPixmap* kept = cache_.object(key)) {
        return *kept;
    }
    if (making_.contains(key) || unusable_.contains(key)) {
        return {};
    }
    making_.insert(key);
    std::function<void()> task = [this, key, path] {
        HandOffReceived();
        const QImage image = ReadSmall(path);
        // Delivered on the main thread; dropped if the cache is gone by then.
        QMetaObject::invokeMethod(
            this, [this, key, path, image] { Made(key, path, image); }, Qt::QueuedConnection);
    };
    HandOffSent();
    pool_.start(std::move(task));
    return {};
}

void TThumbnailCache::Made(const QString& key, const QString& path, const QImage& image) {
    making_.remove(key);
    if (image.isNull()) {
        unusable_.insert(key);
    } else {
        auto* pixmap = new QPixmap(QPixmap::fromImage(image));
        const qint64 bytes =
            static_cast<qint64>(pixmap->width()) * pixmap->height() * pixmap->depth() / 8;
        cache_.insert(key, pixmap, static_cast<qsizetype>(std::max<qint64>(bytes, 1)));
    }
    emit ThumbnailReady(path);
}

}  // namespace korvel::app
