#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace korvel::test {

// An https server on 127.0.0.1 (openssl s_server) with a self-signed
// certificate for 127.0.0.1 made when the server starts. Each path answers
// with the bytes given to SetReply, sent as they stand, so the reply carries
// its own status line and headers. A client trusts the server only when it
// is given CertificateFile as its CA file.
class TlsServer {
public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // `path` is a file name such as "/page.html".
    void SetReply(const std::string& path, const std::string& bytes);

    std::uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const;
    const std::string& CertificateFile() const { return certificate_; }

private:
    std::string folder_;
    std::string certificate_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvel::test
