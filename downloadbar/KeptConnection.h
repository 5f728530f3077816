#pragma once

#include <string>

#include "platform/TcpConnection.h"

namespace korvel::downloadbar {

// The connection a bar keeps from one request to the next, and from one
// file to the next: open and named by `peer` only while the last answer on
// it was read to its end and let the connection stay open.
struct KeptConnection {
    platform::TcpConnection connection;
    std::string peer;  // where it leads (scheme, address, tunnel, CA file); "": not reusable

    void Drop() {
        connection.Close();
        peer.clear();
    }
};

}  // namespace korvel::downloadbar
