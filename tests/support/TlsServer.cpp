#include "TlsServer.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace korvel::test {

namespace {

// Runs a program to its end (at most ten seconds).
void RunToEnd(std::vector<std::string> argv, const std::string& logFile) {
    ChildProcess child(std::move(argv), logFile);
    for (int i = 0; i < 500 && child.Running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

TlsServer::TlsServer() {
    const std::string openssl = FindProgram("openssl");
    if (openssl.empty()) {
        throw std::runtime_error("openssl is not installed");
    }
    folder_ = MakeTempDir("korvel-tls");
    certificate_ = folder_ + "/cert.pem";
    const std::string key = folder_ + "/key.pem";
    // An EC key is made in milliseconds; the name 127.0.0.1 is in the
    // subject alternative name, where clients look for it.
    RunToEnd({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", key, "-out", certificate_, "-days", "2", "-subj",
              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
             folder_ + "/req.log");
    if (ReadFile(certificate_).find("BEGIN CERTIFICATE") == std::string::npos) {
        throw std::runtime_error("openssl req failed: " + ReadFile(folder_ + "/req.log"));
    }
    port_ = FreeLoopbackPort();
    // -HTTP answers "GET /name" with the file ./name as a complete response,
    // so the server runs in the folder that holds the replies.
    const std::string command =
        "cd '" + folder_ + "' && exec '" + openssl +
        "' s_server -quiet -HTTP -accept 127.0.0.1:" + std::to_string(port_) +
        " -cert cert.pem -key key.pem";
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{FindProgram("sh"), "-c", command}, folder_ + "/server.log");
    if (!WaitForPort(port_, std::chrono::seconds(10))) {
        throw std::runtime_error("openssl s_server did not start: " +
                                 ReadFile(folder_ + "/server.log"));
    }
}

TlsServer::~TlsServer() {
    process_.reset();
    RemoveTree(folder_);
}

void TlsServer::SetReply(const std::string& path, const std::string& bytes) {
    WriteFile(folder_ + path, bytes);
}

std::string TlsServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace korvel::test
