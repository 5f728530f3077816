#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace korvel::test {

// A real nginx serving the files of `root` on 127.0.0.1 (ranges, HEAD,
// 416 as nginx does them). It runs as the current user in one process with
// its configuration, pid, logs and temporary folders in a folder of its
// own. With `tls` it speaks https with a certificate for 127.0.0.1 made at
// start-up; clients trust it only through CertificateFile.
class Nginx {
public:
    // `serverExtra`: more directives for the server block ("limit_rate 64k;").
    explicit Nginx(std::string root, bool tls = false, const std::string& serverExtra = "");
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (https with tls).
    std::string Url(const std::string& path) const;
    const std::string& CertificateFile() const { return certificate_; }
    // The error and access logs, for the messages of a failing test.
    std::string Log() const;
    // The access log (combined format: each answer's status and body bytes).
    std::string AccessLogPath() const { return folder_ + "/access.log"; }

private:
    std::string folder_;
    std::string root_;
    std::string certificate_;
    bool tls_ = false;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// Makes a self-signed certificate for 127.0.0.1 (`certificate`, `key`, PEM).
void MakeLoopbackCertificate(const std::string& certificate, const std::string& key);

}  // namespace korvel::test
