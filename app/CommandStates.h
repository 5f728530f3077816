#pragma once

namespace korvel::app {

// What the window knows of its state, as far as its commands care.
struct TCommandFacts {
    bool searching = false;      // the scanner still works
    bool passRunning = false;    // a download pass runs
    bool autoStarting = false;   // ready rows start passes by themselves
    bool searchStarted = false;  // a search was started (there is one to keep as a job)
    int rows = 0;
    int awaiting = 0;  // rows a pass would download
    int failed = 0;
    int selected = 0;
    int selectedAwaiting = 0;
    int selectedFailed = 0;
    bool currentDownloaded = false;  // the current row's picture is on disk
    bool currentHasPath = false;     // the current row has a save path
};

// Which commands can do something: a command that would do nothing is
// offered disabled.
struct TCommandStates {
    bool startDownloads = false;
    bool stopSearch = false;
    bool deleteRows = false;
    bool stopDownloads = false;
    bool retrySelected = false;
    bool retryAll = false;
    bool downloadSelected = false;
    bool openFile = false;
    bool openFolder = false;
    bool copyAddress = false;
    bool saveJob = false;
    bool operator==(const TCommandStates&) const = default;
};

TCommandStates CommandStates(const TCommandFacts& facts);

}  // namespace korvel::app
