#pragma once

#include <QtGlobal>

#include "core/settings/ProjectInfo.h"

// Who makes Korvel and how to reach them: the about box, the "访问网站" and
// "给作者写信" menu items all read from here. An empty address hides its row
// of the about box.
namespace korvel::app::about {

inline constexpr const char* kMakerMail = core::project::kMail;
inline constexpr const char* kMakerWeb = core::project::kHomepage;
// Shown (and sent) in the interface's language.
inline constexpr const char* kMailSubject = QT_TRANSLATE_NOOP("korvel::app::TFrm_About", "意见");
inline constexpr const char* kLabel6Text = QT_TRANSLATE_NOOP(
    "korvel::app::TFrm_About", "Korvel 是自由软件，按 MIT 许可证发布。欢迎提出意见和建议。");

}  // namespace korvel::app::about
