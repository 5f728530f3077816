/*
 * Serves registered pages and files from an in-memory map through a ScriptedServer, whose request
 * callback is Answer. AddPage, AddFile and SetKeepAlive share mutex_ with Answer, so files can be
 * added or replaced while requests are being answered. Answer copies the matching File out under
 * the lock and builds the reply after releasing it. A GET gets one of four answers: a full 200, a
 * 206 from a range start, a 416 past the end, or a 404 for a missing or gone file; HEAD gets
 * headers only. PatternBytes makes repeatable test bodies.
 */
#include "tests/gui/FixtureSite.h"

#include <cstdlib>

namespace korvel::test {

// server_ is declared after mutex_, files_ and keepAlive_, so it is constructed last and the
// callback it holds never reaches unconstructed members; Answer runs for every request.
FixtureSite::FixtureSite() : server_([this](const Request& request) { return Answer(request); }) {}

void FixtureSite::AddPage(const std::string& path, const std::string& html) {
    // A page is a File whose body and content type are set; every other field keeps the File
    // defaults.
    AddFile(path, File{.body = html, .contentType = "text/html"});
}

void FixtureSite::SetKeepAlive(bool keepAlive) {
    std::lock_guard lock(mutex_);
    keepAlive_ = keepAlive;
}

void FixtureSite::AddFile(const std::string& path, File file) {
    std::lock_guard lock(mutex_);
    // A path that is already registered is replaced, and later requests get the new File; tests do
    // this to make a gone file answer again.
    files_[path] = std::move(file);
}

Reply FixtureSite::Answer(const Request& request) {
    // The query is dropped before the lookup, so "/a.jpg?x=1" finds "/a.jpg"; a target without '?'
    // stays whole because find returns npos.
    std::string path = request.target.substr(0, request.target.find('?'));
    File file;
    bool keepAlive = false;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        keepAlive = keepAlive_;
        if (const auto it = files_.find(path); it != files_.end()) {
            // The File is copied so the reply can be built outside the lock; an AddFile during an
            // answer waits only for the lookup.
            file = it->second;
            found = true;
        }
    }
    // A body without a length ends with the connection.
    keepAlive = keepAlive && (!found || file.withLength);
    // Reply::Http says "Connection: close" unless the headers name another.
    const std::pair<std::string, std::string> connection{"Connection",
                                                         keepAlive ? "keep-alive" : "close"};
    if (!found) {
        Reply missing = Reply::Http(404, {{"Content-Type", "text/html"}, connection},
                                    "<html><body>not here</body></html>");
        missing.keepAlive = keepAlive;
        return missing;
    }
    // Computed once; HEAD uses it for Content-Length, and 206 and 416 use it as the total in
    // Content-Range.
    const std::string length = std::to_string(file.body.size());
    // HEAD is answered before the gone check and without delay or chunking, so a gone file still
    // looks present to HEAD.
    if (request.method == "HEAD") {
        std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", file.contentType},
                                                                 connection};
        if (file.withLength) {
            headers.emplace_back("Content-Length", length);
        }
        if (!file.etag.empty()) {
            headers.emplace_back("ETag", file.etag);
        }
        Reply head = Reply::Http(200, headers, "", false);
        head.keepAlive = keepAlive;
        return head;
    }
    // A negative start means no usable range was asked for, and the whole body is sent.
    const long long start = request.RangeStart();
    Reply reply;
    if (file.gone) {
        reply = Reply::Http(404, {{"Content-Type", "text/html"}, connection},
                            "<html><body>gone</body></html>");
    } else if (start < 0) {
        std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", file.contentType},
                                                                 connection};
        if (!file.etag.empty()) {
            headers.emplace_back("ETag", file.etag);
        }
        reply = Reply::Http(200, headers, file.body, file.withLength);
    } else if (static_cast<std::size_t>(start) >= file.body.size()) {
        reply = Reply::Http(416, {{"Content-Range", "bytes */" + length}, connection}, "");
    } else {
        // Example: with a 5000-byte body and start 1200, part is 3800 bytes and Content-Range
        // reads "bytes 1200-4999/5000".
        const std::string part = file.body.substr(static_cast<std::size_t>(start));
        std::vector<std::pair<std::string, std::string>> headers{
            {"Content-Type", file.contentType},
            {"Content-Range", "bytes " + std::to_string(start) + "-" +
                                  std::to_string(file.body.size() - 1) + "/" + length},
            connection};
        if (!file.etag.empty()) {
            headers.emplace_back("ETag", file.etag);
        }
        reply = Reply::Http(206, headers, part);
    }
    reply.keepAlive = keepAlive;
    // These are set after the branch, so the delay and chunking apply to every GET answer for a
    // found file, including the gone 404 and the 416.
    reply.delayBefore = file.delay;
    reply.chunkSize = file.chunkSize;
    reply.chunkDelay = file.chunkDelay;
    return reply;
}

std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The seed only sets the starting value; the same size and seed always give the same bytes, so
    // a downloaded file can be compared with PatternBytes called again.
    unsigned value = seed * 2654435761u + 1u;
    for (auto& byte : bytes) {
        value = value * 1103515245u + 12345u;
        // Each byte takes bits 16 to 23 of the running value after one multiply-add step.
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

}  // namespace korvel::test
