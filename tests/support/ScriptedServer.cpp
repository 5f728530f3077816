/*
 * Serves scripted HTTP replies on loopback. One accept thread starts a thread per connection, and
 * each connection thread reads request heads byte by byte, chooses a reply by route, then queue,
 * then handler, records the request and sends the reply's bytes with the reply's delays, chunking,
 * truncation or reset. The mutex guards the shared lists and the handler, and atomics count
 * connections.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "platform/AsciiText.h"

namespace korvel::test {

namespace {

// Compares lengths first, then each byte through tolower on unsigned char, so "content-length"
// matches "Content-Length".
bool EqualsFolded(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Any status not listed gets the phrase "Status", so 418 still yields a well-formed "HTTP/1.1 418
// Status" line.
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 407:
            return "Proxy Authentication Required";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Reads one request head; false when the peer closed or the server stops.
bool ReadHead(int socket, const std::atomic<bool>& stopping, std::string& head) {
    head.clear();
    char byte = 0;
    while (!stopping.load()) {
        pollfd watch{socket, POLLIN, 0};
        const int ready = ::poll(&watch, 1, 50);
        if (ready < 0) {
            return false;
        }
        if (ready == 0) {
            continue;
        }
        // Reading one byte at a time stops exactly at the blank line, leaving any body or a
        // following request unread on the socket for the next call.
        const ssize_t got = ::recv(socket, &byte, 1, 0);
        if (got <= 0) {
            return false;
        }
        head.push_back(byte);
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
            return true;
        }
        if (head.size() > 1 << 20) {
            return false;
        }
    }
    return false;
}

// Sleeps in small steps so that Stop is not held up.
void Pause(std::chrono::milliseconds span, const std::atomic<bool>& stopping) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (!stopping.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

// Returns the first match in order, so a repeated header yields its first value; HasHeader tells
// an empty value from an absent header.
std::string Request::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsFolded(key, name)) {
            return value;
        }
    }
    return "";
}

// "bytes=500-999" gives 500, since atoll stops at the dash; a missing header or one with another
// unit fails the prefix test and gives -1.
long long Request::RangeStart() const {
    const std::string range = Header("Range");
    const std::string prefix = "bytes=";
    if (range.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    return std::atoll(range.c_str() + prefix.size());
}

bool Request::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return EqualsFolded(header.first, name); });
}

// The request line is split at its first and last space, so "GET /a b HTTP/1.1" keeps "/a b" as
// its target; fewer than two spaces leaves all three parts empty.
Request ParseRequest(const std::string& head) {
    Request request;
    request.raw = head;
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    if (firstSpace != std::string::npos && lastSpace > firstSpace) {
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        request.version = requestLine.substr(lastSpace + 1);
    }
    std::size_t start = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (start < head.size()) {
        lineEnd = head.find("\r\n", start);
        // Headers end at a blank line or at a line with no CRLF; lines without a colon are
        // skipped, duplicates are kept, and only the value is trimmed.
        if (lineEnd == std::string::npos || lineEnd == start) {
            break;
        }
        const std::string line = head.substr(start, lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            request.headers.emplace_back(line.substr(0, colon),
                                         platform::TrimBlanks(line.substr(colon + 1)));
        }
        start = lineEnd + 2;
    }
    return request;
}

// Http(200, {}, "hi") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi";
// Connection: close is added whenever no Connection header is given, whatever keepAlive is.
Reply Reply::Http(int status, std::vector<std::pair<std::string, std::string>> headers,
                  std::string body, bool withLength) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    bool hasLength = false;
    bool hasConnection = false;
    for (const auto& [name, value] : headers) {
        bytes += name + ": " + value + "\r\n";
        hasLength = hasLength || EqualsFolded(name, "Content-Length");
        hasConnection = hasConnection || EqualsFolded(name, "Connection");
    }
    if (withLength && !hasLength) {
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (!hasConnection) {
        bytes += "Connection: close\r\n";
    }
    bytes += "\r\n" + body;
    Reply reply;
    reply.bytes = std::move(bytes);
    return reply;
}

Reply Reply::Html(std::string body, int status) {
    return Http(status, {{"Content-Type", "text/html"}}, std::move(body));
}

Reply Reply::Raw(std::string bytes) {
    Reply reply;
    reply.bytes = std::move(bytes);
    return reply;
}

ScriptedServer::ScriptedServer() : ScriptedServer(Handler{}) {}

// Binding port 0 lets the system choose a free port, which getsockname reads back; the accept
// thread starts only after port_ is set.
ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) {
        throw std::runtime_error("test server: cannot create a socket");
    }
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
        ::close(listener_);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
    Stop();
}

std::string ScriptedServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void ScriptedServer::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void ScriptedServer::Enqueue(Reply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void ScriptedServer::Route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
}

std::vector<Request> ScriptedServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ScriptedServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// The predicate counts requests recorded before the call and ignores spurious wake-ups; false
// means the limit passed first.
bool ScriptedServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return requestArrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void ScriptedServer::Stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    // Shutting down each open socket wakes connection threads blocked on it; the threads are
    // joined outside the lock, because each Serve takes the mutex before it ends.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (int socket : openSockets_) {
            ::shutdown(socket, SHUT_RDWR);
        }
        threads.swap(connectionThreads_);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

void ScriptedServer::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd watch{listener_, POLLIN, 0};
        if (::poll(&watch, 1, 50) <= 0) {
            continue;
        }
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) {
            continue;
        }
        // Stop sets the flag before it joins this thread, so a connection accepted in between is
        // closed here instead of being served.
        std::lock_guard lock(mutex_);
        if (stopping_.load()) {
            ::close(socket);
            break;
        }
        openSockets_.push_back(socket);
        connectionThreads_.emplace_back([this, socket] { Serve(socket); });
    }
}

void ScriptedServer::Serve(int socket) {
    ++acceptedConnections_;
    // A failed compare-exchange reloads peak, and the loop ends once now is not above it; a second
    // open connection moves the peak from 1 to 2.
    const int now = ++connections_;
    int peak = peakConnections_.load();
    while (now > peak && !peakConnections_.compare_exchange_weak(peak, now)) {
    }
    std::string head;
    while (ReadHead(socket, stopping_, head)) {
        Request request = ParseRequest(head);
        request.arrived = std::chrono::steady_clock::now();
        // The request is recorded after its reply is chosen but before it is sent, so a test woken
        // by WaitForRequests may run while the reply is still going out.
        Reply reply = Answer(request);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        requestArrived_.notify_all();
        Send(socket, reply);
        // Only a keepAlive reply without reset, hold or a closeAfter value reads another request;
        // any of those ends the connection.
        if (!reply.keepAlive || reply.reset || reply.hold || reply.closeAfter != SIZE_MAX) {
            break;
        }
    }
    --connections_;
    {
        // The socket leaves openSockets_ before close, so Stop never shuts down a descriptor
        // number this thread has already given back.
        std::lock_guard lock(mutex_);
        openSockets_.erase(std::remove(openSockets_.begin(), openSockets_.end(), socket),
                           openSockets_.end());
    }
    ::close(socket);
}

// "/a.png?x=1" matches the route "/a.png"; a route answers every time, while a queued reply is
// used once. The handler runs with mutex_ held, so it must not call this server's locking members.
Reply ScriptedServer::Answer(const Request& request) {
    std::lock_guard lock(mutex_);
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (auto route = routes_.find(path); route != routes_.end()) {
        return route->second;
    }
    if (!queue_.empty()) {
        Reply reply = std::move(queue_.front());
        queue_.pop_front();
        return reply;
    }
    if (handler_) {
        return handler_(request);
    }
    return Reply::Html("<html><body>not found</body></html>", 404);
}

void ScriptedServer::Send(int socket, const Reply& reply) {
    Pause(reply.delayBefore, stopping_);
    if (reply.hold) {
        while (!stopping_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    // closeAfter 100 on a 1000-byte reply sends 100 bytes; chunkSize 10 over 25 bytes sends 10, 10
    // and 5, pausing only between chunks.
    const std::size_t total = std::min(reply.bytes.size(), reply.closeAfter);
    const std::size_t chunk = reply.chunkSize == 0 ? total : reply.chunkSize;
    std::size_t sent = 0;
    while (sent < total && !stopping_.load()) {
        const std::size_t size = std::min(chunk, total - sent);
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short write advances sent by
        // what went out, and the rest follows in the next pass.
        const ssize_t wrote = ::send(socket, reply.bytes.data() + sent, size, MSG_NOSIGNAL);
        if (wrote <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(wrote);
        if (reply.chunkSize != 0 && sent < total) {
            Pause(reply.chunkDelay, stopping_);
        }
    }
    // A linger of zero makes the close in Serve send a reset instead of a FIN.
    if (reply.reset) {
        linger hard{1, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
}

}  // namespace korvel::test
