/*
 * A loopback HTTP server that serves an in-memory map of paths to bodies and counts how many
 * requests are inside their pause at once. The constructor starts an accept thread, and each
 * accepted connection gets its own thread that reads one request head, records its method and
 * target, waits out `pause_` between Enter and Leave on `own_` (and on `shared_` when given), and
 * then sends one answer and closes. `requests_` is shared by those threads and guarded by
 * `mutex_`. The destructor stops accepting first and then joins every connection thread.
 */
#include "tests/core/CountingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace korvel::test {

namespace {

// The request head, or "" when the peer closed or the limits ran out.
std::string ReadHead(int socket) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd watch{socket, POLLIN, 0};
        // Each chunk is waited for at most 5 seconds; a silent peer ends the read with "".
        if (::poll(&watch, 1, 5000) <= 0) {
            return "";
        }
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return "";
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

// The start of "Range: bytes=N-", or -1 without one.
long long RangeStart(const std::string& head) {
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        for (char& c : lower) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        // Only the lowercased copy is matched, so any letter case of the header name works; 13 is
        // the length of "range: bytes=", and stoll stops at '-', so "bytes=100-" gives 100 and any
        // end value is ignored.
        if (lower.rfind("range: bytes=", 0) == 0) {
            return std::stoll(line.substr(13));
        }
    }
    return -1;
}

}  // namespace

CountingServer::CountingServer(std::map<std::string, std::string> files,
                               std::chrono::milliseconds pause, PauseCount* shared)
    : files_(std::move(files)), pause_(pause), shared_(shared) {
    // The address's port is left at 0, so bind takes a free port, which getsockname then reads
    // back into `port_`.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the counting server cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

CountingServer::~CountingServer() {
    // AcceptLoop sees this within its 50 ms poll; joining it before `threads_` means no thread is
    // added while they are joined.
    stopping_ = true;
    acceptThread_.join();
    ::close(listener_);
    for (auto& thread : threads_) {
        thread.join();
    }
}

std::string CountingServer::Host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string CountingServer::Url(const std::string& path) const {
    return "http://" + Host() + path;
}

std::vector<std::string> CountingServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void CountingServer::AcceptLoop() {
    while (!stopping_) {
        pollfd watch{listener_, POLLIN, 0};
        // The short timeout is what lets the loop notice `stopping_`.
        if (::poll(&watch, 1, 50) <= 0) {
            continue;
        }
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket >= 0) {
            threads_.emplace_back([this, socket] { Serve(socket); });
        }
    }
}

void CountingServer::Serve(int socket) {
    const std::string head = ReadHead(socket);
    if (!head.empty()) {
        {
            std::istringstream line(head.substr(0, head.find("\r\n")));
            std::string method, target;
            line >> method >> target;
            // Connection threads record concurrently, and Requests copies under this same lock.
            std::lock_guard lock(mutex_);
            requests_.push_back(method + " " + target);
        }
        // Entering before the pause makes overlapping requests count together, so with a 150 ms
        // pause the peak is the number of requests the client keeps open at once.
        own_.Enter();
        if (shared_ != nullptr) {
            shared_->Enter();
        }
        std::this_thread::sleep_for(pause_);
        // Counted off before the answer leaves, so the client cannot be
        // done with it while it still counts.
        own_.Leave();
        if (shared_ != nullptr) {
            shared_->Leave();
        }
        const std::string answer = Answer(head);
        ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    ::close(socket);
}

std::string CountingServer::Answer(const std::string& head) {
    std::istringstream line(head.substr(0, head.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    const auto file = files_.find(target);
    if (file == files_.end()) {
        // Any method on an unknown target gets an empty 404.
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    const std::string& body = file->second;
    if (method == "HEAD") {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n";
    }
    const long long start = RangeStart(head);
    // A start past the body's end falls back to the whole body. Example: a 10-byte body with
    // "bytes=4-" gets 206, "bytes 4-9/10" and Content-Length 6.
    if (start < 0 || start > static_cast<long long>(body.size())) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    const std::string part = body.substr(static_cast<std::size_t>(start));
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
           std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
           "\r\nContent-Length: " + std::to_string(part.size()) + "\r\nConnection: close\r\n\r\n" +
           part;
}

}  // namespace korvel::test
