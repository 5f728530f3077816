#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvel::platform {

// How a read of the remote file ended.
enum class FtpReadStatus {
    Data,      // bytes were read
    End,       // the server finished sending the file
    Failed,    // the transfer broke or stalled; see LastError
    Cancelled  // the cancel flag was raised
};

// One FTP session on libcurl, step by step as the download bar needs it:
// log in, change directory, look the file up for its size, open it for
// reading (binary, active mode) and read it in blocks. Every step reuses
// the one control connection. Proxy settings come from the environment
// (ftp_proxy, all_proxy, no_proxy), the system's configured access.
class FtpSession {
public:
    struct Login {
        std::string host;
        std::uint16_t port = 21;
        std::string user;  // empty: anonymous
        std::string password;
    };

    FtpSession();
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // The flag that makes blocking calls give up; may be null.
    void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // How long a transfer may go without data before it fails.
    void SetStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }

    // Connects and logs in. A host, user or password holding a control
    // character is refused before anything is sent.
    bool Connect(const Login& login);
    // Makes `directory` current ("/" or "\" separators; absolute when it
    // starts with one, else relative to the login folder).
    bool SetCurrentDirectory(const std::string& directory);
    // Looks `name` up in the current directory: its size in bytes, -1 when
    // the server does not tell it, or nothing when the file is not there.
    std::optional<std::int64_t> FindFile(const std::string& name);
    // Starts the binary download of `name` from the current directory and
    // waits until the server has accepted it.
    bool OpenFile(const std::string& name);
    // Reads up to `capacity` bytes of the opened file (at most 4096).
    FtpReadStatus Read(char* buffer, std::size_t capacity, std::size_t& received);
    // Ends the transfer and the session (QUIT when the connection is sound).
    void Close();

    const std::string& LastError() const { return error_; }

private:
    struct Transfer;

    // Runs one command-only request (no data) on the session's connection.
    bool RunNoBody(const std::string& url, int& curlCode);
    // Why a step failed: the server's own refusal when it sent one, else
    // a plain description of the failure.
    std::string Reason(int curlCode) const;
    // Refuses text that FTP cannot carry (CR, LF, NUL and the other control
    // characters would end or split a command); `what` names it.
    bool RefuseControl(const std::string& text, const std::string& what);
    std::string BaseUrl() const;
    std::string FileUrl(const std::string& name) const;
    void Pump(std::chrono::milliseconds wait);
    bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

    void* easy_ = nullptr;   // CURL*
    void* multi_ = nullptr;  // CURLM* while a file is open
    std::unique_ptr<Transfer> transfer_;
    const std::atomic<bool>* cancel_ = nullptr;
    std::chrono::milliseconds stallLimit_{60000};
    Login login_;
    std::string directoryPath_;  // URL path of the current directory, ends in "/"
    std::string error_;
    // The last refusal (4xx or 5xx reply) the server sent in this step.
    std::string refusal_;
};

}  // namespace korvel::platform
