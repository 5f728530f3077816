/*
 * Formats the status bar's search line and downloads line. SearchStateText picks a sentence by
 * search phase, and OverallText picks one from the download totals; both fill the placeholders
 * through the helpers here. Counts go through translate's %n form, so each language can choose its
 * own plural. ReadableBytes uses units of 1000, unlike HumanSize, which divides by 1024.
 */
#include "app/StatusTexts.h"

#include <QCoreApplication>

namespace korvel::app {

namespace {

QString Seconds(std::chrono::milliseconds elapsed) {
    // 12340 ms gives "12.3".
    return QString::number(static_cast<double>(elapsed.count()) / 1000.0, 'f', 1);
}

// "0:09", "1:02:03".
QString Clock(std::chrono::seconds left) {
    // 3723 s gives hours 1, minutes 2 padded to two digits and seconds 3, so "1:02:03"; 9 s gives
    // "0:09", with the minutes unpadded.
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
    // Stops at TB, so larger counts keep growing in TB. For example, 1234567 becomes 1234.567 and
    // then 1.234567, giving "1.2 MB".
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    // Under 1000 the bytes are printed as a whole number with no decimal.
    return unit == 0
               ? QStringLiteral("%1 B").arg(bytes)
               : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

namespace {

// "1 页" / "1 page", "3 pages": counts in the language's plural forms.
QString Pages(int n) {
    // Passing n replaces %n and lets the installed translation choose the plural form.
    return QCoreApplication::translate("korvel::app::StatusTexts", "%n 页", nullptr, n);
}
QString Pictures(int n) {
    return QCoreApplication::translate("korvel::app::StatusTexts", "%n 张图片", nullptr, n);
}
QString Files(int n) {
    return QCoreApplication::translate("korvel::app::StatusTexts", "%n 个文件", nullptr, n);
}

}  // namespace

QString SearchStateText(core::SearchPhase phase, const core::SearchFigures& figures) {
    switch (phase) {
        case core::SearchPhase::idle:
            return {};
        case core::SearchPhase::searching:
            // No host before the first link of the start page has come.
            if (figures.currentHost.empty()) {
                return QCoreApplication::translate("korvel::app::StatusTexts",
                                                   "正在搜索：已取 %1，排队 %2")
                    .arg(Pages(figures.pagesFetched), Pages(figures.pagesQueued));
            }
            return QCoreApplication::translate("korvel::app::StatusTexts",
                                               "正在搜索 %1：已取 %2，排队 %3")
                .arg(QString::fromUtf8(figures.currentHost), Pages(figures.pagesFetched),
                     Pages(figures.pagesQueued));
        case core::SearchPhase::done:
            return QCoreApplication::translate("korvel::app::StatusTexts",
                                               "搜索完成：%1，%2，用时 %3 秒")
                .arg(Pages(figures.pagesFetched), Pictures(figures.picturesFound),
                     Seconds(figures.elapsed));
        case core::SearchPhase::stopped:
            return QCoreApplication::translate("korvel::app::StatusTexts",
                                               "搜索已停止：%1，%2，用时 %3 秒")
                .arg(Pages(figures.pagesFetched), Pictures(figures.picturesFound),
                     Seconds(figures.elapsed));
    }
    return {};
}

QString WaitingText(const std::string& url, std::chrono::seconds waited) {
    return QCoreApplication::translate("korvel::app::StatusTexts", "正在等待 %1 的应答：已等 %2 秒")
        .arg(QString::fromUtf8(url))
        .arg(waited.count());
}

QString OverallText(const core::DownloadProgress& progress, bool searching) {
    const auto& totals = progress.Totals();
    // No download rows yet gives an empty line.
    if (totals.files == 0) {
        return {};
    }
    // Done only when every row asked for has ended and no search can add more.
    if (progress.AllDone() && totals.Left() == 0 && !searching) {
        if (totals.failed == 0) {
            return QCoreApplication::translate("korvel::app::StatusTexts",
                                               "全部完成：已下载 %1，%2")
                .arg(Files(totals.downloaded), ReadableBytes(totals.bytesDone));
        }
        return QCoreApplication::translate("korvel::app::StatusTexts",
                                           "下载结束：已下载 %1 / %2 个文件，%3，%4失败")
            .arg(totals.downloaded)
            .arg(totals.files)
            .arg(ReadableBytes(totals.bytesDone), Files(totals.failed));
    }
    QString text =
        QCoreApplication::translate("korvel::app::StatusTexts", "%1 / %2 个文件，%3 / %4")
            .arg(totals.downloaded)
            .arg(totals.files)
            .arg(ReadableBytes(totals.bytesDone), ReadableBytes(totals.bytesTotal));
    // The failure, speed and remaining-time parts are appended only when they apply.
    if (totals.failed > 0) {
        text += QCoreApplication::translate("korvel::app::StatusTexts", "，%1失败")
                    .arg(Files(totals.failed));
    }
    if (totals.downloading > 0) {
        text += QCoreApplication::translate("korvel::app::StatusTexts", "，%1/s")
                    .arg(ReadableBytes(static_cast<std::int64_t>(progress.BytesPerSecond())));
        // TimeLeft may give nothing, and then no remaining time is shown.
        if (const auto left = progress.TimeLeft()) {
            text += QCoreApplication::translate("korvel::app::StatusTexts", "，剩余 %1")
                        .arg(Clock(*left));
        }
    }
    return text;
}

QString StoppedDownloadsText(const core::DownloadTotals& totals) {
    // Left() of zero means nothing remained to stop.
    if (totals.Left() == 0) {
        return QCoreApplication::translate("korvel::app::StatusTexts", "没有要停止的下载");
    }
    return QCoreApplication::translate("korvel::app::StatusTexts",
                                       "下载已停止：%1未下载完，再次开始下载时继续")
        .arg(Files(totals.Left()));
}

}  // namespace korvel::app
