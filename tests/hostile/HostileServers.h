#pragma once

#include <memory>
#include <string>
#include <utility>

#include "tests/hostile/StreamingServer.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {

// The servers of one hostile case: a scripted one for exact replies, and a
// streaming one for answers too long to hold.
struct HostileServers {
    ScriptedServer scripted;
    std::unique_ptr<StreamingServer> streaming;

    // Starts the streaming server; returns the address of `path` on it.
    std::string Stream(StreamedAnswer answer, const std::string& path) {
        streaming = std::make_unique<StreamingServer>(std::move(answer));
        return streaming->Url(path);
    }
};

}  // namespace korvel::test
