#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace korvel::test {

// A real FTP server (pyftpdlib) on 127.0.0.1 serving `root` read-only to
// one user, in active mode only (no PASV or EPSV), with data connections
// to 127.0.0.1 only.
// With `bytesPerSecond` above 0 every transfer is throttled to that rate,
// so a test can stop one half-way. With `cutAfterBytes` above 0 every
// transfer ends cleanly after that many bytes, short of the listed size.
class FtpServer {
public:
    FtpServer(std::string root, std::string user, std::string password, int bytesPerSecond = 0,
              std::size_t cutAfterBytes = 0);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Log() const;

private:
    std::string folder_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvel::test
