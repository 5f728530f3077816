#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvel::platform {

class ConnectionShare;

// How a wait or a receive on a connection ended.
enum class ReceiveStatus {
    Data,       // bytes are ready (or were received)
    Closed,     // the peer ended the connection
    TimedOut,   // nothing arrived within the time allowed
    Cancelled,  // the cancel flag was raised
    Failed      // a socket or TLS error; see LastError
};

// A blocking client connection over TCP, optionally with TLS. Built on
// libcurl's connect-only mode, so TLS peers are verified against the CA
// file of TlsConfig (or the system's store) without hand-written OpenSSL.
// One thread uses a connection at a time; only the cancel flag may be
// raised from another thread, and every blocking call notices it within
// a fraction of a second.
class TcpConnection {
public:
    struct Options {
        bool tls = false;
        // Reach the peer through this HTTP proxy with a CONNECT tunnel
        // (used for TLS peers behind a proxy); empty for a direct connection.
        std::string tunnelProxyHost;
        std::uint16_t tunnelProxyPort = 0;
        std::string tunnelProxyUser;
        std::string tunnelProxyPassword;
        std::chrono::milliseconds connectTimeout{30000};
        // The search's DNS cache, TLS sessions and failed look-ups; none
        // when null. The connection itself is never taken from or left in
        // the share: libcurl keeps no connect-only connection for reuse.
        // The connection keeps the share alive while it is open: a kept
        // connection may outlive the search that opened it, and closing it
        // takes the share's locks.
        std::shared_ptr<ConnectionShare> share;
    };

    TcpConnection();
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // The flag that makes blocking calls give up; may be null.
    void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // Opens the connection (closing an open one first); false on failure.
    bool Connect(const std::string& host, std::uint16_t port, const Options& options);
    bool Connect(const std::string& host, std::uint16_t port) { return Connect(host, port, {}); }
    bool IsOpen() const { return handle_ != nullptr; }

    // Sends every byte; false on failure, cancel or when `timeout` passes
    // without progress.
    bool Send(std::string_view data,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));

    // Waits until at least one byte can be received.
    ReceiveStatus WaitForData(std::chrono::milliseconds timeout);
    // Receives one byte.
    ReceiveStatus ReceiveByte(char& byte, std::chrono::milliseconds timeout);
    // Receives between 1 and `capacity` bytes: what is there, without
    // waiting for more once something has arrived.
    ReceiveStatus Receive(char* buffer, std::size_t capacity, std::size_t& received,
                          std::chrono::milliseconds timeout);

    void Close();

    // What went wrong last, naming the peer ("connection to host:port ...").
    const std::string& LastError() const { return error_; }

private:
    // Fills the read-ahead buffer when it is empty.
    ReceiveStatus Fill(std::chrono::milliseconds timeout);
    // Waits for the socket to become readable or writable, in short slices.
    ReceiveStatus WaitSocket(bool forWrite, std::chrono::milliseconds timeout);
    bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

    void* handle_ = nullptr;  // CURL*
    // The share the handle is attached to; released after the handle.
    std::shared_ptr<ConnectionShare> share_;
    const std::atomic<bool>* cancel_ = nullptr;
    std::string peer_;
    std::string error_;
    // Bytes received but not yet handed out: TLS keeps decrypted data that a
    // poll on the socket cannot see, so reads always go through here first.
    char readAhead_[4096] = {};
    std::size_t aheadStart_ = 0;
    std::size_t aheadEnd_ = 0;
};

}  // namespace korvel::platform
