#pragma once

#include <QtGlobal>

// Who makes Korvel and how to reach them: the about box, the "访问网站" and
// "给作者写信" menu items all read from here.
namespace korvel::app::about {

inline constexpr const char* kMakerMail = "korvel@example.org";
inline constexpr const char* kMakerWeb = "http://korvel.example.org/";
// Shown (and sent) in the interface's language.
inline constexpr const char* kMailSubject = QT_TRANSLATE_NOOP("korvel::app::TFrm_About", "意见");
inline constexpr const char* kLabel6Text =
    QT_TRANSLATE_NOOP("korvel::app::TFrm_About", "Korvel 是自由软件，欢迎提出意见和建议。");

}  // namespace korvel::app::about
