/*
 * Tracks one search's phase and figures: Started resets them, Stats and LinkFound change them only
 * while searching, and Ended fixes the phase and elapsed time, each change reported through
 * OnChanged.
 */
#include "core/search/SearchState.h"

namespace korvel::core {

void SearchState::Started(Clock::time_point now) {
    phase_ = SearchPhase::searching;
    stopAsked_ = false;
    started_ = now;
    figures_ = SearchFigures{};
    Changed();
}

void SearchState::StopRequested() {
    if (phase_ == SearchPhase::searching) {
        stopAsked_ = true;
    }
}

// Events arriving after Ended or before Started are ignored. Queued counts every page not yet
// done: 3 in queue, 2 downloading and 1 to analyze give 6.
void SearchState::Stats(int inQueue, int downloading, int toAnalyze, int done) {
    if (phase_ != SearchPhase::searching) {
        return;
    }
    figures_.pagesFetched = done;
    figures_.pagesQueued = inQueue + downloading + toAnalyze;
    Changed();
}

void SearchState::LinkFound(const std::string& host, bool picture) {
    if (phase_ != SearchPhase::searching) {
        return;
    }
    ++figures_.linksFound;
    if (picture) {
        ++figures_.picturesFound;
    }
    // An empty host keeps the last host shown.
    if (!host.empty()) {
        figures_.currentHost = host;
    }
    Changed();
}

void SearchState::Ended(Clock::time_point now) {
    if (phase_ != SearchPhase::searching) {
        return;
    }
    // Stopped only when StopRequested came during this search, since Started clears the flag.
    phase_ = stopAsked_ ? SearchPhase::stopped : SearchPhase::done;
    figures_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
    figures_.pagesQueued = 0;
    Changed();
}

SearchFigures SearchState::Figures(Clock::time_point now) const {
    SearchFigures figures = figures_;
    // Otherwise elapsed stays as Ended fixed it, or zero before any search.
    if (phase_ == SearchPhase::searching) {
        figures.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
    }
    return figures;
}

void SearchState::Changed() {
    if (OnChanged) {
        OnChanged();
    }
}

}  // namespace korvel::core
