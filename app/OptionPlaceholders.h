#pragma once

namespace Ui {
class Frm_Option;
}

namespace korvel::app {

// Shows in each empty field of the options dialog, in grey, the value in
// force while it stays empty: no minimum size, the save folder that the next
// start writes, the scanner's own depth, one download at a time.
void ShowDefaultsAsPlaceholders(Ui::Frm_Option& ui);

}  // namespace korvel::app
