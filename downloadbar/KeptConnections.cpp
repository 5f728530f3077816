/*
 * Keeps up to kPeers connections in a fixed array, each stamped with the Keep count at which it
 * was placed. Take hands one out by exact peer, and Keep fills the first empty place or else the
 * one with the oldest stamp.
 */
#include "downloadbar/KeptConnections.h"

#include <utility>

namespace korvel::downloadbar {

std::unique_ptr<platform::TcpConnection> KeptConnections::Take(const std::string& peer) {
    for (Entry& entry : entries_) {
        if (entry.connection && entry.peer == peer) {
            entry.peer.clear();
            return std::move(entry.connection);
        }
    }
    return nullptr;
}

void KeptConnections::Keep(const std::string& peer,
                           std::unique_ptr<platform::TcpConnection> connection) {
    // The loop stops at an empty place, or else ends on the smallest stamp. A second connection
    // for a peer already held takes another place, and Take returns whichever comes first.
    Entry* place = &entries_.front();
    for (Entry& entry : entries_) {
        if (!entry.connection) {
            place = &entry;
            break;
        }
        if (entry.kept < place->kept) {
            place = &entry;
        }
    }
    place->peer = peer;
    place->connection = std::move(connection);  // closes the one it replaces
    place->kept = ++keeps_;
}

}  // namespace korvel::downloadbar
