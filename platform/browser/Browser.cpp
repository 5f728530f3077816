/*
 * Builds the browser's switches and shares one lazily started DevToolsConnection among a search's
 * page fetches. TakeTurn counts taken places in busy_ under mutex_, starts or restarts the
 * connection, and hands out a Turn whose destructor calls GiveBack to free the place and wake
 * waiters on freed_. Crashes are counted in two places: TakeTurn finding the connection dead, and
 * Crashed, which a page reports. A second crash, or a failed start, sets ended_. After that, turns
 * come without a connection and endReason_ goes to one page. Close sets closed_ and drops the
 * connection for good.
 */
#include "platform/browser/Browser.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/RequestContext.h"

namespace korvel::platform::browser {

std::vector<std::string> BrowserSwitches(const RequestContext& context) {
    std::vector<std::string> switches{"--headless",
                                      "--no-first-run",
                                      "--no-default-browser-check",
                                      "--disable-gpu",
                                      "--disable-extensions",
                                      "--disable-background-networking",
                                      "--disable-sync",
                                      "--disable-component-update",
                                      "--mute-audio",
                                      "--hide-scrollbars",
                                      "--disable-dev-shm-usage",
                                      "--disable-breakpad"};
    if (::geteuid() == 0) {
        switches.emplace_back("--no-sandbox");
    }
    switch (context.proxy.mode) {
        case ProxyMode::Direct:
            switches.emplace_back("--no-proxy-server");
            break;
        case ProxyMode::UseProxy:
            switches.push_back("--proxy-server=http://" + context.proxy.host + ":" +
                               std::to_string(context.proxy.port));
            // The search's other requests take loopback through the proxy too.
            switches.emplace_back("--proxy-bypass-list=<-loopback>");
            break;
        case ProxyMode::Preconfigured:
        // Preconfigured and any other mode read http_proxy first, then all_proxy. With neither
        // set, no proxy switch is added. A set no_proxy replaces the "<-loopback>" bypass.
        default: {
            // The proxy environment variables, as libcurl reads them.
            const char* proxy = std::getenv("http_proxy");
            if (proxy == nullptr || *proxy == '\0') {
                proxy = std::getenv("all_proxy");
            }
            if (proxy != nullptr && *proxy != '\0') {
                switches.push_back(std::string("--proxy-server=") + proxy);
                const char* bypass = std::getenv("no_proxy");
                switches.push_back(std::string("--proxy-bypass-list=") +
                                   (bypass != nullptr && *bypass != '\0' ? bypass : "<-loopback>"));
            }
            break;
        }
    }
    return switches;
}

namespace {

constexpr const char* kRestarted = "the browser crashed; it is started again";
constexpr const char* kSecondCrash =
    "the browser crashed a second time; the search goes on without rendering pages";

}  // namespace

Browser::Browser(BrowserOptions options) : options_(std::move(options)) {}

Browser::~Browser() {
    Close();
}

Browser::Turn::~Turn() {
    if (owner_ != nullptr) {
        owner_->GiveBack();
    }
}

// owner_ moves with the turn and is cleared in the source, so exactly one Turn gives the place
// back.
Browser::Turn::Turn(Turn&& other) noexcept
    : connection(std::move(other.connection)),
      generation(other.generation),
      note(std::move(other.note)),
      owner_(other.owner_) {
    other.owner_ = nullptr;
}

Browser::Turn Browser::TakeTurn(const std::function<bool()>& cancelled) {
    Turn turn;
    std::unique_lock lock(mutex_);
    // A pages value of 0 or less counts as one place, so turns do not wait for a place that can
    // never exist.
    const int places = options_.pages > 0 ? options_.pages : 1;
    // Waits in 100 ms slices because `cancelled` is a plain function that nothing signals. A
    // GiveBack or Close wakes the wait sooner.
    while (!closed_ && !ended_ && busy_ >= places) {
        if (cancelled && cancelled()) {
            return turn;
        }
        freed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (closed_ || (cancelled && cancelled())) {
        return turn;
    }
    if (!ended_ && connection_ && !connection_->Alive()) {
        // It went while no page used it: a crash all the same.
        connection_->Close();
        connection_.reset();
        // This counter is shared with Crashed. A first dead connection found here only adds
        // kRestarted to the turn's note and a new start below. The second crash ends rendering.
        if (++crashes_ >= 2) {
            ended_ = true;
            endReason_ = kSecondCrash;
        } else {
            turn.note = kRestarted;
        }
    }
    if (!ended_ && !connection_) {
        // Started when first needed, and again after a crash that Crashed allowed.
        auto connection = std::make_shared<DevToolsConnection>();
        std::string error;
        // Counted before Open, so a failed start also advances it. It becomes turn.generation,
        // which lets Crashed tell a report about an earlier start from one about the current
        // browser.
        ++starts_;
        if (connection->Open(options_.executable, options_.switches, error)) {
            connection_ = std::move(connection);
        } else {
            connection_.reset();
            ended_ = true;
            endReason_ = "cannot start the browser " + options_.executable + ": " + error +
                         "; pages are not rendered";
        }
    }
    if (ended_) {
        if (!endNoted_) {
            endNoted_ = true;
            turn.note = endReason_;
        }
        return turn;
    }
    // Only a turn that gets a connection takes a place and an owner_. Turns returned earlier carry
    // no owner_, so their destructors give nothing back.
    ++busy_;
    turn.owner_ = this;
    turn.connection = connection_;
    turn.generation = starts_;
    return turn;
}

void Browser::GiveBack() {
    {
        std::lock_guard lock(mutex_);
        --busy_;
    }
    // Notified after the lock is released, so woken waiters can take mutex_ at once.
    freed_.notify_all();
}

std::string Browser::Crashed(int generation) {
    std::shared_ptr<DevToolsConnection> gone;
    std::string note;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return {};
        }
        // A report for an earlier generation counts nothing and only gets the note for the current
        // state.
        if (generation == starts_ && !ended_) {
            ++crashes_;
            gone = std::move(connection_);
            if (crashes_ >= 2) {
                ended_ = true;
                // endNoted_ is set because the reporting page carries the reason, so no later turn
                // repeats it.
                endNoted_ = true;
                endReason_ =
                    "the browser crashed a second time; the search goes on without "
                    "rendering pages";
                note = endReason_;
            } else {
                note = kRestarted;
            }
        } else if (ended_) {
            note = endReason_;
        } else {
            note = kRestarted;
        }
    }
    // Closed outside mutex_: DevToolsConnection::Close joins the reader thread, which can take up
    // to its 100 ms poll. Other turns are not held up meanwhile.
    if (gone) {
        gone->Close();
    }
    return note;
}

void Browser::Close() {
    std::shared_ptr<DevToolsConnection> connection;
    {
        std::lock_guard lock(mutex_);
        // After this, TakeTurn returns turns without a connection and without a note. Turns still
        // holding the shared connection find it not alive, so their writes fail.
        closed_ = true;
        connection = std::move(connection_);
    }
    freed_.notify_all();
    if (connection) {
        connection->Close();
    }
}

int Browser::Starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

}  // namespace korvel::platform::browser
