#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace korvel::core {

// Where a search stands, as the front ends show it.
enum class SearchPhase {
    idle,       // no search since the start of the program
    searching,  // the scanner works
    done,       // the scanner ran out of pages
    stopped,    // the user stopped it
};

struct SearchFigures {
    int pagesFetched = 0;     // pages the scanner has fetched and looked at
    int pagesQueued = 0;      // pages waiting for a fetch slot or being fetched
    std::string currentHost;  // the host of the page whose links come in now
    int linksFound = 0;
    int picturesFound = 0;                 // links whose file name carries the type
    std::chrono::milliseconds elapsed{0};  // since the start; fixed at the end
};

// The state of the last search and its figures, fed by the search session
// from the scanner's events. Main thread.
class SearchState {
public:
    using Clock = std::chrono::steady_clock;

    void Started(Clock::time_point now);
    // The user asked the running search to end.
    void StopRequested();
    // The scanner's statistics (OnUpdatedStats).
    void Stats(int inQueue, int downloading, int toAnalyze, int done);
    void LinkFound(const std::string& host, bool picture);
    // The scanner's work is over (OnWorking false): done, or stopped when asked.
    void Ended(Clock::time_point now);

    SearchPhase Phase() const { return phase_; }
    // The figures; while searching, `elapsed` is the time up to `now`.
    SearchFigures Figures(Clock::time_point now = Clock::now()) const;

    // After every change.
    std::function<void()> OnChanged;

private:
    void Changed();

    SearchPhase phase_ = SearchPhase::idle;
    bool stopAsked_ = false;
    Clock::time_point started_{};
    SearchFigures figures_;
};

}  // namespace korvel::core
