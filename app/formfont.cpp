/*
 * Builds the font anew on each call; Qt tries the listed families in order and uses the first one
 * present.
 */
#include "app/formfont.h"

#include <QStringList>

namespace korvel::app {

QFont FormFont() {
    QFont font;
    font.setFamilies(QStringList{"SimSun", "宋体", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                 "Noto Serif CJK SC", "AR PL UMing CN"});
    font.setPixelSize(12);
    return font;
}

}  // namespace korvel::app
