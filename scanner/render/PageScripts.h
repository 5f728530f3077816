#pragma once

namespace korvel::scanner::render {

// Run in every page before its own scripts: counts the timers set to fire
// soon (within the page's time), so that a picture a script adds after a
// pause is waited for.
extern const char* const kTimerWatchScript;
// One scroll step: scrolls a screen further and tells the document's height,
// whether the end is reached and how many soon timers are pending.
extern const char* const kScrollStepScript;
// What the rendered page shows: its markup and every picture address that
// an img's current source or a computed background gives.
extern const char* const kCollectScript;

}  // namespace korvel::scanner::render
