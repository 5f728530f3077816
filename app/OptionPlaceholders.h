#pragma once

namespace Ui {
class Frm_Option;
}

namespace korvel::app {

// Shows in each empty field of the options dialog, in grey, the value in
// force while it stays empty: the option table's defaults (no minimum size,
// the scanner's own depth, one download at a time, no rate limits) and the
// save folder that the next start writes.
void ShowDefaultsAsPlaceholders(Ui::Frm_Option& ui);

}  // namespace korvel::app
