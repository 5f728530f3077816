#pragma once

#include <string>

class QWidget;

namespace korvel::app {

// Opens the help page `page` (a local HTML file) in the desktop's browser.
// When the file is missing, or the desktop has nothing to open it with, a
// message over `parent` says so and names the file, so that Help never
// fails silently. True when the page was handed to a browser.
bool OpenHelpPage(QWidget* parent, const std::string& page);

}  // namespace korvel::app
