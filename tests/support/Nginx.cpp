/*
 * Runs nginx in the foreground as a ChildProcess, with a generated configuration that keeps its
 * pid file, logs and temporary paths inside a fresh temporary folder. The constructor picks a free
 * loopback port, makes a certificate when TLS is on, writes nginx.conf and starts nginx with that
 * folder as its prefix. It then waits up to ten seconds for the port. On failure it stops the
 * process, removes the folder and throws with the logs. The destructor stops nginx before removing
 * the folder.
 */
#include "tests/support/Nginx.h"

#include <cstdlib>
#include <stdexcept>

namespace korvel::test {

void MakeLoopbackCertificate(const std::string& certificate, const std::string& key) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + certificate + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl could not make a test certificate");
    }
}

Nginx::Nginx(std::string root, bool tls, const std::string& serverExtra)
    : root_(std::move(root)), tls_(tls) {
    const std::string program = FindProgram("nginx");
    if (program.empty()) {
        throw std::runtime_error("nginx is not installed");
    }
    folder_ = MakeTempDir("korvel-nginx");
    port_ = FreeLoopbackPort();
    std::string listen = "listen 127.0.0.1:" + std::to_string(port_);
    if (tls_) {
        certificate_ = folder_ + "/cert.pem";
        MakeLoopbackCertificate(certificate_, folder_ + "/key.pem");
        // The listen line gains ' ssl' and the certificate directives, and the configuration text
        // below ends it with ';'.
        listen += " ssl;\n        ssl_certificate " + certificate_ + ";\n" +
                  "        ssl_certificate_key " + folder_ + "/key.pem";
    }
    const std::string& f = folder_;
    // 'daemon off' keeps nginx in the foreground and 'master_process off' keeps it to one process,
    // so the pid that ChildProcess waits on and signals is the server itself.
    WriteFile(f + "/nginx.conf",
              "daemon off;\nmaster_process off;\nworker_processes 1;\n"
              "pid " +
                  f + "/nginx.pid;\nerror_log " + f +
                  "/error.log info;\n"
                  "events { worker_connections 64; }\n"
                  "http {\n"
                  "    access_log " +
                  f +
                  "/access.log;\n"
                  "    client_body_temp_path " +
                  f +
                  "/client;\n"
                  "    proxy_temp_path " +
                  f +
                  "/proxy;\n"
                  "    fastcgi_temp_path " +
                  f +
                  "/fastcgi;\n"
                  "    uwsgi_temp_path " +
                  f +
                  "/uwsgi;\n"
                  "    scgi_temp_path " +
                  f +
                  "/scgi;\n"
                  "    default_type application/octet-stream;\n"
                  "    sendfile on;\n"
                  "    server {\n"
                  "        " +
                  listen +
                  ";\n"
                  "        root " +
                  root_ + ";\n        " + serverExtra +
                  "\n"
                  "    }\n"
                  "}\n");
    // -p sets the prefix and -e the error log, so messages written before the configuration is
    // read also land in the folder.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{program, "-p", f, "-e", f + "/error.log", "-c", f + "/nginx.conf"},
        f + "/output.log");
    if (!WaitForPort(port_, std::chrono::seconds(10))) {
        const std::string log = Log();
        process_.reset();
        RemoveTree(folder_);
        throw std::runtime_error("nginx did not start: " + log);
    }
}

Nginx::~Nginx() {
    process_.reset();
    RemoveTree(folder_);
}

std::string Nginx::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string Nginx::Log() const {
    // output.log holds whatever nginx writes to stdout and stderr.
    return ReadFile(folder_ + "/output.log") + ReadFile(folder_ + "/error.log") +
           ReadFile(folder_ + "/access.log");
}

}  // namespace korvel::test
