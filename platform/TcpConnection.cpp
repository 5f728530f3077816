/*
 * Opens a client connection with libcurl in connect-only mode, then moves bytes with
 * curl_easy_send and curl_easy_recv, which carry TLS when it is asked for. Connect first takes a
 * lookup turn from the optional ConnectionShare through SharedLookup, attaches the handle to the
 * share, and keeps a reference to it. It then performs the connect and stores the handle only on
 * success. Reads pass through the readAhead_ buffer: Fill loads it, and ReceiveByte and Receive
 * drain it before asking libcurl again. Waits poll the active socket in 50 ms slices so a raised
 * cancel flag is noticed quickly; during the connect, libcurl's progress callback checks the same
 * flag.
 */
#include "platform/TcpConnection.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ConnectionShare.h"
#include "platform/SharedLookup.h"
#include "platform/TlsConfig.h"
#include "platform/UrlParts.h"

namespace korvel::platform {

namespace {

// The longest a wait sleeps before looking at the cancel flag again.
constexpr auto kSlice = std::chrono::milliseconds(50);
// 256 KiB, the size given to CURLOPT_BUFFERSIZE below.
constexpr long kReceiveLimit = 256L * 1024;

CURL* Curl(void* handle) {
    return static_cast<CURL*>(handle);
}

// Makes a blocked connect give up when the cancel flag is raised.
int OnConnectProgress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which Connect reports
    // as "cancelled"; a null flag never aborts.
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

}  // namespace

TcpConnection::TcpConnection() = default;

TcpConnection::~TcpConnection() {
    Close();
}

bool TcpConnection::Connect(const std::string& host, std::uint16_t port, const Options& options) {
    // Any earlier handle and share are released, and the last error cleared, before the new
    // attempt.
    Close();
    error_.clear();
    // IPv6 hosts are bracketed, so host "::1" and port 443 give "[::1]:443", which also forms the
    // URL below.
    peer_ = BracketedHost(host) + ":" + std::to_string(port);
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        error_ = "cannot connect to " + peer_ + ": the network library failed to start";
        return false;
    }
    // The route is empty for a direct connection and names the tunnel otherwise; Begin combines it
    // with the host to form the lookup key.
    SharedLookup lookup(options.share.get(),
                        options.tunnelProxyHost.empty()
                            ? ""
                            : "tunnel " + peer_ + " via " + BracketedHost(options.tunnelProxyHost) +
                                  ":" + std::to_string(options.tunnelProxyPort));
    if (options.share != nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + options.connectTimeout;
        // Failed means the share already holds a failed lookup for this key; Stopped means the
        // deadline passed or the cancel flag was raised while waiting for an address.
        switch (lookup.Begin(host, deadline, [this] { return Cancelled(); })) {
            case LookupTurn::Failed:
                error_ = "cannot connect to " + peer_ + ": Could not resolve host: " + host +
                         " (it failed before in this search)";
                curl_easy_cleanup(curl);
                return false;
            case LookupTurn::Stopped:
                error_ = "cannot connect to " + peer_ + ": " +
                         (Cancelled() ? "cancelled" : "timed out waiting for its address");
                curl_easy_cleanup(curl);
                return false;
            case LookupTurn::Go:
            case LookupTurn::Probe:
                break;
        }
        // The share's DNS cache and TLS sessions apply only when the handle is attached before the
        // perform; share_ then keeps the share alive until Close has cleaned up the handle.
        options.share->Attach(curl, true);
        share_ = options.share;
        lookup.Install(curl);
    }
    // A stack buffer that libcurl fills with its error text; it is detached again right after the
    // perform.
    char message[CURL_ERROR_SIZE] = {};
    // The path "/" is never requested: connect-only mode stops once the connection, any TLS
    // handshake and any tunnel are set up.
    const std::string url = (options.tls ? "https://" : "http://") + peer_ + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    // A receive hands out at most this much at once (libcurl's default is 16 KiB).
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveLimit);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    // The transfer-info callback, and with it cancellation during the connect, runs only when
    // progress reporting is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnConnectProgress);
    // Only the flag set before Connect reaches this callback; the callback treats a null flag as
    // never cancelled.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel_);
    if (options.tls) {
        const std::string caFile = CaFile();
        // With no CA file named, libcurl verifies against its default store.
        if (!caFile.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        }
    }
    if (options.tunnelProxyHost.empty()) {
        // The caller speaks to proxies itself; the environment's proxy
        // variables must not redirect this connection.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    } else {
        const std::string proxy = "http://" + BracketedHost(options.tunnelProxyHost) + ":" +
                                  std::to_string(options.tunnelProxyPort);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        // The caller chose the proxy; the environment's no_proxy must not
        // quietly turn the tunnel into a direct connection.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
        curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!options.tunnelProxyUser.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.tunnelProxyUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.tunnelProxyPassword.c_str());
            // Only Basic authentication is offered to the proxy.
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    }
    // Blocks until the connection is ready, fails, times out after connectTimeout, or is
    // cancelled.
    const CURLcode code = curl_easy_perform(curl);
    // The buffer lives on this stack frame while the handle may outlive it, so libcurl must stop
    // writing into it here.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // The URL here is the one connected to, so Finish compares its key with the probe's and ends
    // the probe as Unresolvable when the name did not resolve.
    lookup.Finish(code, url);
    // The lookup ends with this call; the connection opens no more sockets.
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, nullptr);
    if (code != CURLE_OK) {
        // A cancel is named as such; otherwise libcurl's own detailed message is preferred to the
        // generic text for the code.
        const std::string reason = code == CURLE_ABORTED_BY_CALLBACK ? "cancelled"
                                   : message[0] != '\0'              ? message
                                                                     : curl_easy_strerror(code);
        error_ = "cannot connect to " + peer_ + ": " + reason;
        curl_easy_cleanup(curl);
        return false;
    }
    handle_ = curl;
    // A new connection starts with no read-ahead bytes.
    aheadStart_ = aheadEnd_ = 0;
    return true;
}

void TcpConnection::Close() {
    if (handle_ != nullptr) {
        // The handle is cleaned up before share_ is released, because cleanup takes the share's
        // locks.
        curl_easy_cleanup(Curl(handle_));
        handle_ = nullptr;
    }
    share_.reset();
    aheadStart_ = aheadEnd_ = 0;
}

ReceiveStatus TcpConnection::WaitSocket(bool forWrite, std::chrono::milliseconds timeout) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    // The socket that libcurl opened for the connect-only transfer; its absence means the
    // connection is gone.
    if (curl_easy_getinfo(Curl(handle_), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD) {
        error_ = "connection to " + peer_ + " is lost";
        return ReceiveStatus::Failed;
    }
    if (!forWrite) {
        // Acknowledge what comes at once: a server that writes an answer's
        // head and body apart, without TCP_NODELAY, holds the body until the
        // head is acknowledged, and on a kept connection Linux delays that
        // acknowledgement by up to 40 ms. A hint only: the kernel clears it
        // by itself, so it is set before every wait, and a failure is harmless.
        const int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    // One fixed deadline, so the 50 ms slices add up to the timeout asked for rather than
    // restarting.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (Cancelled()) {
            return ReceiveStatus::Cancelled;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return ReceiveStatus::TimedOut;
        }
        pollfd watch{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        // Each poll sleeps at most one slice: a 120 ms timeout becomes polls of 50, 50 and 20 ms,
        // with a cancel check before each.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (ready > 0) {
            // poll also counts error and hang-up events as ready, so Data here can mean the next
            // send or receive will report a close or a failure.
            return ReceiveStatus::Data;
        }
        // An interrupted poll is retried against the same deadline.
        if (ready < 0 && errno != EINTR) {
            error_ = "waiting on " + peer_ + " failed: " + std::strerror(errno);
            return ReceiveStatus::Failed;
        }
    }
}

// The timeout bounds each wait for the socket to become writable, not the whole send.
bool TcpConnection::Send(std::string_view data, std::chrono::milliseconds timeout) {
    if (handle_ == nullptr) {
        error_ = "no connection to send on";
        return false;
    }
    while (!data.empty()) {
        if (Cancelled()) {
            error_ = "sending to " + peer_ + " was cancelled";
            return false;
        }
        std::size_t sent = 0;
        const CURLcode code = curl_easy_send(Curl(handle_), data.data(), data.size(), &sent);
        // libcurl could not take the bytes now: wait until the socket is writable, then retry the
        // same data.
        if (code == CURLE_AGAIN) {
            const ReceiveStatus status = WaitSocket(true, timeout);
            if (status == ReceiveStatus::TimedOut) {
                error_ = "sending to " + peer_ + " timed out";
            }
            if (status != ReceiveStatus::Data) {
                return false;
            }
            continue;
        }
        if (code != CURLE_OK) {
            error_ = "sending to " + peer_ + " failed: " + curl_easy_strerror(code);
            return false;
        }
        // A partial send advances the view, and the loop sends the rest.
        data.remove_prefix(sent);
    }
    return true;
}

ReceiveStatus TcpConnection::Fill(std::chrono::milliseconds timeout) {
    // Pending bytes are served without touching the socket.
    if (aheadStart_ < aheadEnd_) {
        return ReceiveStatus::Data;
    }
    std::size_t received = 0;
    // The read-ahead buffer is empty at this point, so Receive reads from libcurl straight into
    // it.
    const ReceiveStatus status = Receive(readAhead_, sizeof readAhead_, received, timeout);
    if (status == ReceiveStatus::Data) {
        aheadStart_ = 0;
        aheadEnd_ = received;
    }
    return status;
}

// Waits by actually reading into the read-ahead buffer, because TLS may hold decrypted bytes that
// a poll on the socket would not show.
ReceiveStatus TcpConnection::WaitForData(std::chrono::milliseconds timeout) {
    return Fill(timeout);
}

ReceiveStatus TcpConnection::ReceiveByte(char& byte, std::chrono::milliseconds timeout) {
    const ReceiveStatus status = Fill(timeout);
    if (status == ReceiveStatus::Data) {
        // Takes the next buffered byte; aheadStart_ reaching aheadEnd_ makes the next call read
        // again.
        byte = readAhead_[aheadStart_++];
    }
    return status;
}

ReceiveStatus TcpConnection::Receive(char* buffer, std::size_t capacity, std::size_t& received,
                                     std::chrono::milliseconds timeout) {
    received = 0;
    if (handle_ == nullptr) {
        error_ = "no connection to receive from";
        return ReceiveStatus::Failed;
    }
    if (aheadStart_ < aheadEnd_) {
        // Buffered bytes go first: with 10 buffered and capacity 4, four are returned and six stay
        // for the next call.
        received = std::min(capacity, aheadEnd_ - aheadStart_);
        std::memcpy(buffer, readAhead_ + aheadStart_, received);
        aheadStart_ += received;
        return ReceiveStatus::Data;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (Cancelled()) {
            return ReceiveStatus::Cancelled;
        }
        const CURLcode code = curl_easy_recv(Curl(handle_), buffer, capacity, &received);
        if (code == CURLE_OK) {
            // A successful receive of zero bytes means the peer closed the connection.
            return received == 0 ? ReceiveStatus::Closed : ReceiveStatus::Data;
        }
        if (code != CURLE_AGAIN) {
            error_ = "receiving from " + peer_ + " failed: " + curl_easy_strerror(code);
            return ReceiveStatus::Failed;
        }
        // Nothing decrypted or buffered: sleep on the socket until the
        // deadline. A wake-up may bring a TLS record without payload, so
        // the time left is measured against one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline already passed gives a zero wait, and WaitSocket then returns TimedOut at
        // once.
        const ReceiveStatus status =
            WaitSocket(false, std::max(left, std::chrono::milliseconds(0)));
        if (status != ReceiveStatus::Data) {
            return status;
        }
    }
}

}  // namespace korvel::platform
