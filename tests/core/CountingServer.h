#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test {

// Requests in their pause at one time, over one or more servers.
struct PauseCount {
    std::atomic<int> active{0};
    std::atomic<int> peak{0};

    void Enter() {
        const int now = ++active;
        for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
    }
    void Leave() { --active; }
};

// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that serves
// files held in memory, HEAD and GET with "Range: bytes=N-", one request
// per connection, after a pause before every answer. It counts the
// requests in their pause at one time: a client hears of an answer only
// after its pause has ended, so the count never includes a request that
// the client could already have finished, however the threads are timed.
class CountingServer {
public:
    // `files`: path ("/a.jpg") to content. `shared`, when given, counts
    // the pauses of this server together with those of other servers.
    CountingServer(std::map<std::string, std::string> files, std::chrono::milliseconds pause,
                   PauseCount* shared = nullptr);
    ~CountingServer();
    CountingServer(const CountingServer&) = delete;
    CountingServer& operator=(const CountingServer&) = delete;

    std::string Url(const std::string& path) const;
    // "127.0.0.1:PORT"
    std::string Host() const;
    // The most requests in their pause at one time.
    int Peak() const { return own_.peak.load(); }
    // Every request as "METHOD /path", in the order of arrival.
    std::vector<std::string> Requests() const;

private:
    void AcceptLoop();
    void Serve(int socket);
    std::string Answer(const std::string& head);

    const std::map<std::string, std::string> files_;
    const std::chrono::milliseconds pause_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    PauseCount own_;
    PauseCount* shared_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace korvel::test
