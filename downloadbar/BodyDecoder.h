#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace korvel::downloadbar {

// Undoes the content coding of a body that a server sent coded although
// the bar asked for the file's own bytes: gzip (also x-gzip) and deflate,
// streaming through zlib, so that the file holds the picture and never its
// compressed form.
class BodyDecoder {
public:
    // Hands decoded bytes on; false stops the decoding (a write failed).
    using Sink = std::function<bool(const char* data, std::size_t count)>;

    static bool Supports(const std::string& coding);

    explicit BodyDecoder(const std::string& coding);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // Decodes the next `count` coded bytes; false when they are not of the
    // coding (Error says why) or the sink refused.
    bool Decode(const char* data, std::size_t count, const Sink& sink);
    // The coded stream reached its end.
    bool Finished() const { return finished_; }
    const std::string& Error() const { return error_; }

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool finished_ = false;
    std::string error_;
};

}  // namespace korvel::downloadbar
