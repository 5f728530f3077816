#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace korvel::platform {

class ConnectionShare;
class HttpRequest;

// How requests reach the network.
enum class ProxyMode {
    Direct,         // straight to the server; proxy environment variables ignored
    UseProxy,       // through the proxy "host:port" given, for every address
    Preconfigured,  // the system's settings: http_proxy, https_proxy, no_proxy
};

struct SessionOptions {
    std::string agent;  // User-Agent of every request; empty sends none
    ProxyMode proxyMode = ProxyMode::Preconfigured;
    std::string proxy;  // "host:port" for UseProxy
    // Connections, look-ups and TLS sessions shared with the other
    // transfers of a search; none when null. Must outlive the session.
    ConnectionShare* share = nullptr;
    // PEM file that verifies TLS peers; empty takes CaFile() (TlsConfig).
    std::string caFile{};
};

// The settings that requests share, and the switch that aborts them all:
// after Abort (from any thread) every request opened on the session fails
// at once, including one blocked in connecting, sending or reading, and
// every later one fails before it starts. The session must outlive its
// requests.
class InternetSession {
public:
    explicit InternetSession(SessionOptions options);
    ~InternetSession() = default;
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;

    const SessionOptions& Options() const { return options_; }
    // What names the proxy setting of the session's requests, for keying
    // look-ups in a share: empty for direct connections (the system's
    // settings without a proxy variable among them included).
    std::string Route() const;

    void Abort();
    bool Aborted() const { return aborted_.load(); }

private:
    friend class HttpRequest;
    void Register(HttpRequest* request);
    void Unregister(HttpRequest* request);

    const SessionOptions options_;
    std::atomic<bool> aborted_{false};
    std::mutex mutex_;  // guards requests_; a registered request is alive
    std::vector<HttpRequest*> requests_;
};

}  // namespace korvel::platform
