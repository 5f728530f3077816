#include "app/OptionPlaceholders.h"

#include "app/InstallLayout.h"
#include "core/settings/Settings.h"
#include "scanner/HttpScan.h"
#include "ui_Frm_Option.h"

namespace korvel::app {

void ShowDefaultsAsPlaceholders(Ui::Frm_Option& ui) {
    // A missing ImgSize reads as -1 KB: every picture is downloaded.
    ui.Edit_ImgSize->setPlaceholderText(QStringLiteral("0"));
    ui.Edit_Path->setPlaceholderText(QString::fromStdString(DefaultSaveFolder()));
    ui.Edit_level->setPlaceholderText(
        QString::number(scanner::THttpScan::kDefaultDepthSearchLevel));
    ui.Edit_Parallel->setPlaceholderText(QString::number(core::Settings::kMinParallel));
}

}  // namespace korvel::app
