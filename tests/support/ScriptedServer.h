#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvel::test {

// One request as the server read it.
struct Request {
    std::string raw;      // the request head exactly as received, blank line included
    std::string method;   // "GET"
    std::string target;   // "/a/b.html?x" or an absolute URL through a proxy
    std::string version;  // "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::steady_clock::time_point arrived;  // when its head was complete

    // First header of that name (ASCII case ignored), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // The start of a "bytes=N-" Range, or -1 without one.
    long long RangeStart() const;
};

// What the server does with one request. The bytes are sent as they stand,
// so a test controls every byte of the status line, headers and body.
struct Reply {
    std::string bytes;
    std::chrono::milliseconds delayBefore{0};  // wait before the first byte
    std::size_t chunkSize = 0;                 // 0: send at once; else trickle in chunks
    std::chrono::milliseconds chunkDelay{0};   // pause between chunks
    std::size_t closeAfter = SIZE_MAX;         // stop after this many bytes and close
    bool reset = false;                        // close with a TCP reset instead of a FIN
    bool hold = false;                         // send nothing, keep the connection open until Stop
    bool keepAlive = false;                    // read another request on the connection afterwards

    // A complete HTTP/1.1 answer. Content-Length is added unless a header of
    // that name is given or `withLength` is false; "Connection: close"
    // is added unless keepAlive.
    static Reply Http(int status, std::vector<std::pair<std::string, std::string>> headers,
                      std::string body, bool withLength = true);
    static Reply Html(std::string body, int status = 200);
    static Reply Raw(std::string bytes);
};

// An HTTP server on 127.0.0.1 with a port chosen by the system. Each request
// is answered by the handler (default: the replies queued with Enqueue, then
// 404s), and every request head is recorded for the test to inspect.
class ScriptedServer {
public:
    using Handler = std::function<Reply(const Request&)>;

    ScriptedServer();
    explicit ScriptedServer(Handler handler);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

    void SetHandler(Handler handler);
    // Replies handed out in order, whatever the request.
    void Enqueue(Reply reply);
    // Replies by path (the target without its query); checked before the queue.
    void Route(const std::string& path, Reply reply);

    std::vector<Request> Requests() const;
    std::size_t RequestCount() const;
    // Waits until at least `count` requests arrived or `limit` passed.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
    // Highest number of connections open at one time.
    int PeakConnections() const { return peakConnections_.load(); }
    // Connections accepted since the server started.
    int AcceptedConnections() const { return acceptedConnections_.load(); }

    // Closes the listener and every open connection, then joins the threads.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int socket);
    Reply Answer(const Request& request);
    void Send(int socket, const Reply& reply);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    Handler handler_;
    std::deque<Reply> queue_;
    std::map<std::string, Reply> routes_;
    std::vector<Request> requests_;
    std::vector<int> openSockets_;
    std::vector<std::thread> connectionThreads_;
    std::atomic<int> connections_{0};
    std::atomic<int> peakConnections_{0};
    std::atomic<int> acceptedConnections_{0};
};

// Parses a request head ("GET / HTTP/1.0\r\nHost: x\r\n\r\n").
Request ParseRequest(const std::string& head);

}  // namespace korvel::test
