#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace korvel::test {

// A real HTTP proxy (tinyproxy) on 127.0.0.1, configured in a folder of its
// own. With a user name it demands Basic proxy authentication.
class Tinyproxy {
public:
    explicit Tinyproxy(const std::string& user = "", const std::string& password = "");
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    std::uint16_t Port() const { return port_; }
    // The proxy's log, for the messages of a failing test.
    std::string Log() const;

private:
    std::string folder_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvel::test
