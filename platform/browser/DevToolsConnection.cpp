/*
 * Talks to the browser through a BrowserProcess's socket, each JSON message ended by a NUL byte. A
 * reader thread launches the process and reports the outcome to Open. It then splits incoming
 * bytes into messages, filing replies by id in replies_ and events by session in per-session
 * queues. Callers write under writeMutex_ with ids from nextId_. Call waits on changed_ for its
 * reply, NextEvent for an event and WaitActivity for any change; each wait also ends at its
 * deadline or when alive_ drops. Ids from Post go into unwanted_, and their replies are dropped on
 * arrival.
 */
#include "platform/browser/DevToolsConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvel::platform::browser {

DevToolsConnection::~DevToolsConnection() {
    Close();
}

bool DevToolsConnection::Open(const std::string& executable,
                              const std::vector<std::string>& arguments, std::string& error) {
    // The reader thread does the launch because the process's parent-death signal is tied to the
    // launching thread, and this thread lives as long as the connection.
    reader_ = std::thread(&DevToolsConnection::ReadLoop, this, executable, arguments);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return launched_; });
    if (!alive_) {
        error = launchError_;
        lock.unlock();
        // After a failed launch the reader has already returned. After a Close during the launch
        // it stops at its first check of closing_, so the join is short.
        reader_.join();
        return false;
    }
    return true;
}

void DevToolsConnection::Close() {
    {
        std::lock_guard lock(mutex_);
        // closing_ ends the read loop at its next pass. alive_ going false makes writes fail at
        // once and ends every wait.
        closing_ = true;
        alive_ = false;
    }
    changed_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
}

bool DevToolsConnection::Alive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

void DevToolsConnection::ReadLoop(std::string executable, std::vector<std::string> arguments) {
    std::string error;
    const bool started = process_.Launch(executable, arguments, error);
    {
        std::lock_guard lock(mutex_);
        launched_ = true;
        // A Close that came during the launch leaves the connection dead even when the process
        // started; the loop below then ends it at once.
        alive_ = started && !closing_;
        launchError_ = error;
    }
    changed_.notify_all();
    if (!started) {
        return;
    }
    std::string pending;
    char buffer[65536];
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (closing_) {
                break;
            }
        }
        // Woken at least every 100 ms to see a Close.
        pollfd wait{process_.Socket(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, 100);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // A timeout or an interrupted poll just goes back to check closing_.
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::recv(process_.Socket(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A recv of 0 means the browser closed its end of the pair.
        if (got <= 0) {
            break;  // the browser has gone
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // Each NUL ends a message; bytes after the last NUL wait in pending for the next recv. For
        // example, pending "A\0B" dispatches "A" and keeps "B".
        std::size_t start = 0;
        for (std::size_t end = pending.find('\0'); end != std::string::npos;
             end = pending.find('\0', start)) {
            Dispatch(std::string_view(pending).substr(start, end - start));
            start = end + 1;
        }
        pending.erase(0, start);
    }
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
    }
    changed_.notify_all();
    // This thread launched the process, so it is the one that ends it.
    process_.Kill();
}

void DevToolsConnection::Dispatch(std::string_view text) {
    // Parsed without exceptions; malformed text and any value that is not an object are dropped.
    Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (message.contains("id") && message["id"].is_number_integer()) {
            const int id = message["id"].get<int>();
            // erase finds a Post's id, so that reply is discarded instead of staying in replies_
            // for good.
            if (unwanted_.erase(id) == 0) {
                replies_[id] = std::move(message);
            }
        } else if (message.contains("method")) {
            // Events with no session id at either level have no queue and are dropped.
            std::string session = message.value("sessionId", "");
            // The browser tells of a page's end in the browser's own session.
            if (session.empty() && message.contains("params") && message["params"].is_object()) {
                session = message["params"].value("sessionId", "");
            }
            if (!session.empty()) {
                events_[session].push_back(std::move(message));
            }
        }
    }
    // Notified even for dropped messages; each waiter rechecks its own condition.
    changed_.notify_all();
}

int DevToolsConnection::Send(const std::string& method, const Json& params,
                             const std::string& sessionId) {
    return Write(method, params, sessionId, true);
}

void DevToolsConnection::Post(const std::string& method, const Json& params,
                              const std::string& sessionId) {
    Write(method, params, sessionId, false);
}

int DevToolsConnection::Write(const std::string& method, const Json& params,
                              const std::string& sessionId, bool wanted) {
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        if (!alive_) {
            return -1;
        }
        id = nextId_++;
        // The id is marked unwanted under the lock before anything is sent, so its reply cannot be
        // dispatched before the mark is there.
        if (!wanted) {
            unwanted_.insert(id);
        }
    }
    Json message{{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.empty()) {
        message["sessionId"] = sessionId;
    }
    // Strings that are not valid UTF-8 are replaced rather than making dump throw.
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.push_back('\0');
    // Holds one message's partial sends together when several threads write.
    std::lock_guard write(writeMutex_);
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t wrote =
            ::send(process_.Socket(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return -1;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return id;
}

std::optional<DevToolsConnection::Json> DevToolsConnection::TakeReply(int id) {
    std::lock_guard lock(mutex_);
    const auto found = replies_.find(id);
    if (found == replies_.end()) {
        return std::nullopt;
    }
    Json reply = std::move(found->second);
    replies_.erase(found);
    return reply;
}

std::optional<DevToolsConnection::Json> DevToolsConnection::Call(const std::string& method,
                                                                 const Json& params,
                                                                 const std::string& sessionId,
                                                                 Clock::time_point deadline,
                                                                 std::string& error) {
    const int id = Send(method, params, sessionId);
    if (id < 0) {
        error = "the browser has gone";
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    // Ends when the reply for this id is there, the browser is gone, or the deadline passes.
    changed_.wait_until(lock, deadline, [&] { return replies_.count(id) > 0 || !alive_; });
    const auto found = replies_.find(id);
    // A reply that arrived before the browser went is still returned.
    if (found == replies_.end()) {
        error = alive_ ? method + " got no answer in time" : "the browser has gone";
        return std::nullopt;
    }
    Json reply = std::move(found->second);
    replies_.erase(found);
    if (reply.contains("error")) {
        error = method + ": " + reply["error"].value("message", "an error");
        return std::nullopt;
    }
    // A reply without a result gives an empty object.
    return reply.contains("result") ? reply["result"] : Json::object();
}

std::optional<DevToolsConnection::Json> DevToolsConnection::NextEvent(const std::string& sessionId,
                                                                      Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] {
        const auto queue = events_.find(sessionId);
        return (queue != events_.end() && !queue->second.empty()) || !alive_;
    });
    const auto queue = events_.find(sessionId);
    if (queue == events_.end() || queue->second.empty()) {
        return std::nullopt;
    }
    Json event = std::move(queue->second.front());
    queue->second.pop_front();
    return event;
}

void DevToolsConnection::WaitActivity(const std::string& sessionId, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // Any change in the number of stored replies, for any session, counts as activity, as does a
    // new event for this session.
    const std::size_t replies = replies_.size();
    changed_.wait_until(lock, deadline, [&] {
        const auto queue = events_.find(sessionId);
        return (queue != events_.end() && !queue->second.empty()) || !alive_ ||
               replies_.size() != replies;
    });
}

void DevToolsConnection::ForgetSession(const std::string& sessionId) {
    std::lock_guard lock(mutex_);
    // Drops the queued events of a finished session. A later event for it would start a new queue.
    events_.erase(sessionId);
}

}  // namespace korvel::platform::browser
