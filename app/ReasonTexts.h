#pragma once

#include <QString>

#include <string>

#include "core/rows/ReasonCode.h"

namespace korvel::app {

// A reason code in the interface's language: "服务器返回错误状态 404".
QString ReasonPhrase(const core::Reason& reason);

// One of the engine's reason texts as the user reads it: the phrase of its
// code, and the engine's own sentence after it as the detail that names the
// address or file. A text without a known code is shown as it is.
// `separator` goes between the phrase and the detail (": " on one line,
// "\n" in a tooltip or message).
QString ReasonText(const std::string& engineText, const QString& separator);

// A row whose picture was not kept again (SkipDuplicates): the kept file
// whose bytes it repeats, named on the line after the phrase.
QString DuplicateText(const std::string& keptFile);

}  // namespace korvel::app
