#include "app/CommandStates.h"

namespace korvel::app {

TCommandStates CommandStates(const TCommandFacts& facts) {
    TCommandStates states;
    // A pass that runs already takes every row that is ready; a start would
    // do nothing until it ends.
    states.startDownloads = !facts.passRunning && facts.awaiting > 0;
    states.stopSearch = facts.searching;
    states.deleteRows = facts.selected > 0;
    // Stop downloads also ends the passes that would start by themselves.
    states.stopDownloads = facts.passRunning || facts.autoStarting;
    states.retrySelected = facts.selectedFailed > 0;
    states.retryAll = facts.failed > 0;
    states.downloadSelected = !facts.passRunning && facts.selectedAwaiting > 0;
    states.openFile = facts.currentDownloaded;
    states.openFolder = facts.currentHasPath;
    states.copyAddress = facts.selected > 0;
    states.saveJob = facts.searchStarted;
    return states;
}

}  // namespace korvel::app
