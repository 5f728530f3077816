#pragma once

#include <QFont>

namespace korvel::app {

// The forms' font: a Song-style CJK face at 12 pixels, with the CJK faces a
// Linux desktop has as fall-backs so that the Chinese texts render.
QFont FormFont();

}  // namespace korvel::app
