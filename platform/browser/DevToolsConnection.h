#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/browser/BrowserProcess.h"

namespace korvel::platform::browser {

// The DevTools protocol over the browser's pipe: messages are JSON texts
// ended by a NUL byte. Commands carry an id and get one reply with that id;
// events carry a method and, for a page attached in flat mode, its session
// id. A reader thread launches the browser (so that the parent-death signal
// is tied to it) and then files every reply by id and every event by
// session; any thread may send and wait.
class DevToolsConnection {
public:
    using Clock = std::chrono::steady_clock;
    using Json = nlohmann::json;

    DevToolsConnection() = default;
    // Ends the browser (Close).
    ~DevToolsConnection();
    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;

    // Launches the browser on the reader thread and waits for the outcome.
    bool Open(const std::string& executable, const std::vector<std::string>& arguments,
              std::string& error);
    // Ends the browser's process group and the reader thread; later calls fail.
    void Close();
    // False once the browser has gone (its pipe closed) or Close ran.
    bool Alive() const;

    // Sends a command and returns its id; -1 when the browser has gone.
    int Send(const std::string& method, const Json& params, const std::string& sessionId = {});
    // Sends a command whose reply nobody waits for (it is dropped).
    void Post(const std::string& method, const Json& params, const std::string& sessionId = {});
    // The reply to `id` when it has come (taken away), else nothing.
    std::optional<Json> TakeReply(int id);
    // Sends a command and waits for its reply's "result" until `deadline`.
    // Nothing, with `error` saying why, on an error reply, time out or a
    // browser that has gone.
    std::optional<Json> Call(const std::string& method, const Json& params,
                             const std::string& sessionId, Clock::time_point deadline,
                             std::string& error);
    // The next event of the session, waiting until `deadline`.
    std::optional<Json> NextEvent(const std::string& sessionId, Clock::time_point deadline);
    // Waits until an event of the session or any reply comes, the browser
    // goes, or `deadline`.
    void WaitActivity(const std::string& sessionId, Clock::time_point deadline);
    // Drops what is kept for the session (its page was closed).
    void ForgetSession(const std::string& sessionId);

private:
    void ReadLoop(std::string executable, std::vector<std::string> arguments);
    void Dispatch(std::string_view text);
    int Write(const std::string& method, const Json& params, const std::string& sessionId,
              bool wanted);

    BrowserProcess process_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::mutex writeMutex_;
    bool launched_ = false;    // the reader has tried the launch
    std::string launchError_;  // why the launch failed
    bool alive_ = false;
    bool closing_ = false;
    int nextId_ = 1;
    std::map<int, Json> replies_;
    std::set<int> unwanted_;                          // ids whose replies are dropped
    std::map<std::string, std::deque<Json>> events_;  // by session id
};

}  // namespace korvel::platform::browser
