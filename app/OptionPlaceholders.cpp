/*
 * Fills in the hints of the options dialog's empty fields. Each numeric line edit is paired with
 * its settings key and shows that key's default text from the option table, and the path field
 * shows the installation's default save folder.
 */
#include "app/OptionPlaceholders.h"

#include <utility>

#include "app/InstallLayout.h"
#include "core/settings/OptionTable.h"
#include "core/settings/Settings.h"
#include "ui_Frm_Option.h"

namespace korvel::app {

void ShowDefaultsAsPlaceholders(Ui::Frm_Option& ui) {
    using core::Settings;
    // To add a field, add its line edit and its Settings key here; SettingRow looks up the default
    // by that key.
    const std::pair<QLineEdit*, const char*> fields[] = {
        {ui.Edit_ImgSize, Settings::kImgSize},
        {ui.Edit_level, Settings::kLevel},
        {ui.Edit_Parallel, Settings::kParallel},
        {ui.Edit_RetryAfterCap, Settings::kRetryAfterCap},
        {ui.Edit_RequestRate, Settings::kRequestRate},
        {ui.Edit_LimitRate, Settings::kLimitRate},
        {ui.Edit_PictureSizeLimit, Settings::kPictureSizeLimit},
        {ui.Edit_MinimumRate, Settings::kMinimumRate},
        {ui.Edit_MinimumRateTime, Settings::kMinimumRateTime},
    };
    for (const auto& [field, key] : fields) {
        field->setPlaceholderText(QString::fromStdString(core::SettingRow(key).defaultText));
    }
    // The window saves where the installation puts pictures, not in
    // korvel-cli's ./Downloads.
    ui.Edit_Path->setPlaceholderText(QString::fromStdString(DefaultSaveFolder()));
}

}  // namespace korvel::app
