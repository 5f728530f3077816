#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ResponseHead.h"
#include "platform/SharedLookup.h"

namespace korvel::platform {

class ConnectionShare;
class CookieJar;
class InternetSession;

enum class HttpVersion { Http10, Http11 };

// When the credentials of SetCredentials and SetProxyCredentials go out.
enum class CredentialUse {
    BasicAtOnce,      // HTTP Basic with the first request
    AnswerChallenge,  // only in answer to a 401 or 407, Basic or Digest as asked
};

// Why a request failed.
enum class RequestError {
    None,
    Aborted,   // Abort on the request or its session
    TimedOut,  // the deadline passed
    Failed,    // address, network, TLS or protocol failure
};

struct RequestOptions {
    std::string method = "GET";  // "HEAD" asks for the head only
    HttpVersion version = HttpVersion::Http11;
    // Sent as Referer when not empty, always without its user name,
    // password and fragment.
    std::string referrer;
    std::vector<std::string> headers;  // extra "Name: value" lines
    bool followRedirects = true;
    long maxRedirects = 20;
    CookieJar* cookies = nullptr;  // shared cookie store, or none
    // Shared connections and look-ups for this request; the session's
    // share when null. A cookie store keeps its own DNS cache and TLS
    // sessions (a transfer takes one libcurl share), but kept-alive
    // connections and failed look-ups are still shared.
    ConnectionShare* share = nullptr;
    // Every blocking call fails with TimedOut once this passes; for a
    // time-out of t, pass steady_clock::now() + t.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds connectTimeout{0};  // 0: libcurl's own (300 s)
    CredentialUse credentialUse = CredentialUse::BasicAtOnce;
};

// One HTTP request, driven by the thread that calls it, in the pull style of
// a blocking client: Send until the head of the final response is in, then
// ask for the status and headers, then read the body as it arrives. Only
// Abort may be called from another thread.
//
// https peers are verified against the system's CA store or the CA file of
// TlsConfig. The body is held in a bounded buffer: the transfer pauses while
// the reader lags behind, so memory stays small whatever the page size.
//
// With a ConnectionShare the request takes a kept-alive connection to its
// server from the share and leaves its own there when it ends, and a host
// name that failed to resolve earlier fails at once. A connection is kept
// only when the response was read to its end and the server allows it.
class HttpRequest {
public:
    HttpRequest(InternetSession& session, std::string url, RequestOptions options);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Credentials for the server and for the proxy, used from the next Send
    // on as the options' credentialUse says; typically supplied after a 401
    // or 407. A user name and password written in the URL are the server's
    // credentials from the start (the URL is requested without them), until
    // SetCredentials replaces them. libcurl sends the server's credentials
    // to the URL's own host only, never after a redirect to another.
    void SetCredentials(std::string userName, std::string password);
    void SetProxyCredentials(std::string userName, std::string password);

    // Sends the request (again, when called a second time: the earlier
    // response is dropped) and waits for the head of the final response.
    bool Send();

    int StatusCode() const;
    // Status line and headers of the final response, CR LF lines.
    const std::string& RawHeaders() const { return head_.Raw(); }
    std::optional<std::string> Header(const std::string& name) const { return head_.Header(name); }
    std::optional<std::string> ContentType() const { return head_.ContentType(); }
    std::optional<std::int64_t> ContentLength() const { return head_.ContentLength(); }
    // The address of the final response, after the redirects followed (the
    // requested one before Send).
    std::string EffectiveUrl() const;

    // Waits until body bytes are ready; `available` is their number, 0 once
    // the body is complete. False on failure.
    bool QueryDataAvailable(std::size_t& available);
    // Reads up to `size` body bytes, waiting for some when none are ready;
    // `bytesRead` 0 means the body is complete. False on failure.
    bool Read(char* buffer, std::size_t size, std::size_t& bytesRead);

    // Any thread: a call blocked in Send, QueryDataAvailable or Read returns
    // false at once, and so does every later call.
    void Abort();

    // Whether server credentials are set (from the URL or SetCredentials).
    bool HasCredentials() const { return !userName_.empty() || !password_.empty(); }

    RequestError Error() const { return error_; }
    // What failed, naming the address (without its credentials).
    const std::string& ErrorText() const { return errorText_; }
    const std::string& DisplayUrl() const { return displayUrl_; }

private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);

    void Configure();
    void ConfigureProxy();
    void ApplyCredentials();
    void ResetResponse();
    // Runs the transfer until `enough` holds or it has ended; false (with
    // the error set) on abort or time-out.
    bool Drive(const std::function<bool()>& enough);
    void CollectFinished();
    bool FailWithTransferError();
    bool Fail(RequestError error, std::string text);
    bool Stopped() const;
    bool WaitForLookup();
    std::size_t Buffered() const { return buffer_.size() - readPos_; }

    InternetSession& session_;
    std::string url_;  // as requested: without a user name and password
    std::string displayUrl_;
    const RequestOptions options_;
    std::string userName_, password_, proxyUserName_, proxyPassword_;

    void* easy_ = nullptr;   // CURL*
    void* multi_ = nullptr;  // CURLM*, drives easy_ alone
    ConnectionShare* share_ = nullptr;
    std::string origin_;  // scheme, host and port: where multi_ goes back to
    SharedLookup lookup_;
    void* headerList_ = nullptr;
    bool attached_ = false;  // easy_ is in multi_
    std::atomic<bool> aborted_{false};

    ResponseHead head_;
    bool headComplete_ = false;
    bool done_ = false;
    int result_ = 0;         // CURLcode of the finished transfer
    int connectStatus_ = 0;  // a proxy's refusal of a tunnel (407)
    std::string buffer_;
    std::size_t readPos_ = 0;
    bool paused_ = false;
    std::vector<char> errorBuffer_;

    RequestError error_ = RequestError::None;
    std::string errorText_;
};

}  // namespace korvel::platform
