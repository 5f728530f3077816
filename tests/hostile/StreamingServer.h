#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test {

// An answer generated while it is sent: `head`, then `repeat` written
// `count` times, then `tail`. The server holds only these pieces, so an
// answer of any length costs it no memory and a test can measure what the
// client keeps.
struct StreamedAnswer {
    std::string head;
    std::string repeat;
    std::size_t count = 0;
    std::string tail;
    // With a pause, each copy of `repeat` goes out alone after it: a body
    // that trickles after a head sent at once.
    std::chrono::milliseconds pause{0};
};

// An HTTP server on 127.0.0.1 (port chosen by the system) that answers
// every request with the same streamed answer and closes the connection. A
// client that gives up early simply ends the stream.
class StreamingServer {
public:
    explicit StreamingServer(StreamedAnswer answer);
    ~StreamingServer();
    StreamingServer(const StreamingServer&) = delete;
    StreamingServer& operator=(const StreamingServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Bytes of answers that the clients accepted, all connections together.
    std::uint64_t BytesSent() const { return bytesSent_.load(); }
    int Requests() const { return requests_.load(); }

    void Stop();

private:
    void AcceptLoop();
    void Serve(int socket);

    const StreamedAnswer answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<int> requests_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> sockets_;
};

}  // namespace korvel::test
