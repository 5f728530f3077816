#include "app/HelpPage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace korvel::app {

bool OpenHelpPage(QWidget* parent, const std::string& page) {
    const QString path = QString::fromStdString(page);
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) {
        QMessageBox::warning(
            parent, QCoreApplication::translate("korvel::app::HelpPage", "帮助"),
            QCoreApplication::translate("korvel::app::HelpPage", "找不到帮助文件：%1").arg(path));
        return false;
    }
    // False when the desktop has no program to open documents with (no
    // xdg-open or the like): the usual sign that no browser is installed.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        QMessageBox::warning(
            parent, QCoreApplication::translate("korvel::app::HelpPage", "帮助"),
            QCoreApplication::translate("korvel::app::HelpPage",
                                        "无法打开帮助文件 %1：没有找到可以打开它的浏览器。\n"
                                        "请安装一个网页浏览器，或在浏览器中直接打开这个文件。")
                .arg(path));
        return false;
    }
    return true;
}

}  // namespace korvel::app
