#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/browser/DevToolsConnection.h"

namespace korvel::platform {
struct RequestContext;
}

namespace korvel::platform::browser {

struct BrowserOptions {
    std::string executable;             // see FindBrowserExecutable
    std::vector<std::string> switches;  // besides the pipe and the profile
    int pages = 2;                      // pages rendered at once
    std::chrono::seconds budget{10};    // the most one page may take to settle
};

// The switches that make the browser reach the network as the search's
// requests do (its proxy), quietly, and, run as root, without the sandbox
// that Chromium refuses to start as root.
std::vector<std::string> BrowserSwitches(const RequestContext& context);

// The one browser of a search, shared by its page fetches: started when a
// page first needs it, with at most `pages` pages open at once. A crash
// starts it again once; after a second one, or a start that fails, the
// search goes on without rendering. Close (at the search's end or stop)
// ends it for good; so does the destructor.
class Browser {
public:
    using Clock = DevToolsConnection::Clock;

    explicit Browser(BrowserOptions options);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    const BrowserOptions& Options() const { return options_; }

    // A turn to render one page; while it is held one of the `pages` places
    // is taken. `connection` is null when no page is rendered any more, and
    // `note` then says why (once per search; empty afterwards). With a
    // connection, `note` tells of a crash found at the start of the turn.
    class Turn {
    public:
        Turn() = default;
        ~Turn();
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;

        std::shared_ptr<DevToolsConnection> connection;
        int generation = 0;  // which start of the browser this is
        std::string note;

    private:
        friend class Browser;
        Browser* owner_ = nullptr;
    };
    // Waits for a place (asking `cancelled` every 100 ms) and gives the
    // running browser, started first when needed. A turn without a
    // connection when cancelled or when rendering has ended.
    Turn TakeTurn(const std::function<bool()>& cancelled);
    // The browser of `generation` went while a page used it: the first time
    // it is started again for the next page, the second time rendering ends
    // for the search. Says which, for the error report.
    std::string Crashed(int generation);
    // Ends the browser and rendering for the rest of the search.
    void Close();
    // How many times the browser was started (for tests and the summary).
    int Starts() const;

private:
    void GiveBack();

    const BrowserOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int busy_ = 0;
    bool closed_ = false;
    bool ended_ = false;     // rendering is off for the rest of the search
    bool endNoted_ = false;  // the reason was given to one page
    std::string endReason_;
    int starts_ = 0;
    int crashes_ = 0;
    std::shared_ptr<DevToolsConnection> connection_;
};

}  // namespace korvel::platform::browser
