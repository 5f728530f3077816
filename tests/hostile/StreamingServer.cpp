#include "tests/hostile/StreamingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace korvel::test {

namespace {

// Sends all of `bytes`; false once the peer is gone or the server stops.
bool SendAll(int socket, const std::string& bytes, const std::atomic<bool>& stopping,
             std::atomic<std::uint64_t>& sent) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (stopping.load()) {
            return false;
        }
        pollfd watch{socket, POLLOUT, 0};
        if (::poll(&watch, 1, 50) <= 0) {
            continue;  // the client is not reading yet; look at the stop flag again
        }
        const ssize_t count =
            ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count <= 0) {
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(count);
        sent += static_cast<std::uint64_t>(count);
    }
    return true;
}

// Reads the request head (up to its blank line, at most 64 KiB).
bool ReadRequestHead(int socket, const std::atomic<bool>& stopping) {
    std::string head;
    char byte = 0;
    while (!stopping.load() && head.size() < 64 * 1024) {
        pollfd watch{socket, POLLIN, 0};
        if (::poll(&watch, 1, 50) <= 0) {
            continue;
        }
        if (::recv(socket, &byte, 1, 0) <= 0) {
            return false;
        }
        head.push_back(byte);
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

StreamingServer::StreamingServer(StreamedAnswer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        throw std::runtime_error("streaming server: cannot create a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        ::close(listener_);
        throw std::runtime_error("streaming server: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

StreamingServer::~StreamingServer() {
    Stop();
}

std::string StreamingServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void StreamingServer::Stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    ::close(listener_);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
}

void StreamingServer::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd watch{listener_, POLLIN, 0};
        if (::poll(&watch, 1, 50) <= 0) {
            continue;
        }
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, socket] { Serve(socket); });
    }
}

void StreamingServer::Serve(int socket) {
    if (ReadRequestHead(socket, stopping_)) {
        ++requests_;
        bool open = SendAll(socket, answer_.head, stopping_, bytesSent_);
        // The repeated piece goes out in blocks of many copies, not one send
        // each; one copy at a time when it trickles.
        const std::size_t perBlock = answer_.repeat.empty() || answer_.pause.count() > 0
                                         ? 1
                                         : std::max<std::size_t>(1, 65536 / answer_.repeat.size());
        std::string block;
        for (std::size_t i = 0; i < perBlock; ++i) {
            block += answer_.repeat;
        }
        for (std::size_t left = answer_.count; open && left > 0;) {
            const std::size_t copies = std::min(left, perBlock);
            open = SendAll(
                socket,
                copies == perBlock ? block : block.substr(0, copies * answer_.repeat.size()),
                stopping_, bytesSent_);
            left -= copies;
            // Sliced, so that a stop ends the pause soon.
            for (auto waited = std::chrono::milliseconds(0);
                 open && waited < answer_.pause && !stopping_.load();
                 waited += std::chrono::milliseconds(10)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (open) {
            SendAll(socket, answer_.tail, stopping_, bytesSent_);
        }
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

}  // namespace korvel::test
