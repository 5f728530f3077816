#include "app/StatusTexts.h"

#include <QCoreApplication>

namespace korvel::app {

namespace {

QString Seconds(std::chrono::milliseconds elapsed) {
    return QString::number(static_cast<double>(elapsed.count()) / 1000.0, 'f', 1);
}

// "0:09", "1:02:03".
QString Clock(std::chrono::seconds left) {
    const auto total = left.count();
    const auto hours = total / 3600;
    const auto minutes = (total / 60) % 60;
    const auto seconds = total % 60;
    const QString tail = QStringLiteral("%1:%2")
                             .arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(tail) : tail;
}

}  // namespace

QString ReadableBytes(std::int64_t bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    return unit == 0
               ? QStringLiteral("%1 B").arg(bytes)
               : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

QString SearchStateText(core::SearchPhase phase, const core::SearchFigures& figures) {
    switch (phase) {
        case core::SearchPhase::idle:
            return {};
        case core::SearchPhase::searching:
            return QCoreApplication::translate("korvel::app::StatusTexts",
                                               "正在搜索 %1：已取 %2 页，排队 %3 页")
                .arg(QString::fromUtf8(figures.currentHost))
                .arg(figures.pagesFetched)
                .arg(figures.pagesQueued);
        case core::SearchPhase::done:
            return QCoreApplication::translate("korvel::app::StatusTexts",
                                               "搜索完成：%1 页，%2 张图片，用时 %3 秒")
                .arg(figures.pagesFetched)
                .arg(figures.picturesFound)
                .arg(Seconds(figures.elapsed));
        case core::SearchPhase::stopped:
            return QCoreApplication::translate("korvel::app::StatusTexts",
                                               "搜索已停止：%1 页，%2 张图片，用时 %3 秒")
                .arg(figures.pagesFetched)
                .arg(figures.picturesFound)
                .arg(Seconds(figures.elapsed));
    }
    return {};
}

QString OverallText(const core::DownloadProgress& progress) {
    const auto& totals = progress.Totals();
    if (progress.AllDone()) {
        return QCoreApplication::translate("korvel::app::StatusTexts",
                                           "全部完成：已下载 %1 / %2 个文件，%3，失败 %4 个")
            .arg(totals.downloaded)
            .arg(totals.files)
            .arg(ReadableBytes(totals.bytesDone))
            .arg(totals.failed);
    }
    if (totals.files == 0) {
        return {};
    }
    QString text =
        QCoreApplication::translate("korvel::app::StatusTexts", "%1 / %2 个文件，%3 / %4")
            .arg(totals.downloaded)
            .arg(totals.files)
            .arg(ReadableBytes(totals.bytesDone))
            .arg(ReadableBytes(totals.bytesTotal));
    if (totals.downloading > 0) {
        text += QCoreApplication::translate("korvel::app::StatusTexts", "，%1/s")
                    .arg(ReadableBytes(static_cast<std::int64_t>(progress.BytesPerSecond())));
        if (const auto left = progress.TimeLeft()) {
            text += QCoreApplication::translate("korvel::app::StatusTexts", "，剩余 %1")
                        .arg(Clock(*left));
        }
    }
    return text;
}

}  // namespace korvel::app
