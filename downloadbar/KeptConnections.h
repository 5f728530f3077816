#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TcpConnection.h"

namespace korvel::downloadbar {

// The connections a bar keeps from one download to the next, one per peer
// for the last few peers, so that a row of another server (or of one that
// cannot be reached) does not cost the connection to the first. A
// connection is kept only after an answer read to its end that let it
// stay open. Used by one thread at a time, as the bar is.
class KeptConnections {
public:
    static constexpr std::size_t kPeers = 4;

    // The connection kept for `peer` (it leaves the pool), or null.
    std::unique_ptr<platform::TcpConnection> Take(const std::string& peer);
    // Keeps `connection` for `peer`, in place of the one used longest ago
    // when every place is taken.
    void Keep(const std::string& peer, std::unique_ptr<platform::TcpConnection> connection);

private:
    struct Entry {
        std::string peer;
        std::unique_ptr<platform::TcpConnection> connection;
        std::uint64_t kept = 0;  // when it was kept, counted in Keep calls
    };

    std::array<Entry, kPeers> entries_;
    std::uint64_t keeps_ = 0;
};

}  // namespace korvel::downloadbar
