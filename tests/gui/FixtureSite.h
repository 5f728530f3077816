#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "tests/support/ScriptedServer.h"

namespace korvel::test {

// A small web site on 127.0.0.1 for the window's tests: HTML pages and
// files by path, HEAD answered with the file's length, GET with a byte range
// answered 206 with Content-Range (as the download bar needs to resume).
class FixtureSite {
public:
    struct File {
        std::string body;
        std::string contentType = "image/jpeg";
        bool withLength = true;     // HEAD and GET carry Content-Length
        std::size_t chunkSize = 0;  // trickle the body in chunks of this size
        std::chrono::milliseconds chunkDelay{0};
        std::chrono::milliseconds delay{0};  // before a GET answer (HEAD answers at once)
        bool gone = false;                   // HEAD answers, GET gets a 404
        std::string etag = {};               // sent with HEAD and GET when not empty
    };

    FixtureSite();

    void AddPage(const std::string& path, const std::string& html);
    // Every later answer keeps its connection open (HTTP/1.1 keep-alive), as
    // common servers do: the download bar then keeps its connections.
    void SetKeepAlive(bool keepAlive);
    void AddFile(const std::string& path, File file);

    std::string Url(const std::string& path) const { return server_.Url(path); }
    ScriptedServer& Server() { return server_; }

private:
    Reply Answer(const Request& request);

    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    bool keepAlive_ = false;
    ScriptedServer server_;
};

// A body of `size` bytes that differs from position to position.
std::string PatternBytes(std::size_t size, unsigned seed);

}  // namespace korvel::test
