#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace korvel::downloadbar {

// Undoes "Transfer-Encoding: chunked": takes the body as it comes off the
// connection, in pieces of any size, and hands on the data of its chunks.
// Chunk extensions are skipped and the trailer section is read and left
// aside. The body is whole only when its last chunk (size 0) and the
// trailer's empty line came; a connection that ends before is a body cut
// short. Sizes and lines are bounded, so that no input makes it hold more
// than a line.
class ChunkedBody {
public:
    // Hands data on; false stops the reading (a write failed).
    using Sink = std::function<bool(const char* data, std::size_t count)>;

    // Reads `count` bytes of the coded body. Returns the bytes it used:
    // fewer than `count` only when the body ended within them (the rest
    // belongs to no body) or on a fault (Failed() then holds). A sink that
    // refuses ends the reading with Failed() and an empty Error().
    std::size_t Read(const char* data, std::size_t count, const Sink& sink);

    // The last chunk and the trailer came: the body is whole.
    bool Finished() const { return state_ == State::done; }
    bool Failed() const { return state_ == State::failed; }
    // Why the coding could not be read, for messages.
    const std::string& Error() const { return error_; }
    // Data bytes handed on so far.
    std::int64_t Data() const { return data_; }

private:
    enum class State { size, data, dataEnd, trailer, done, failed };

    bool Fail(std::string reason);
    // A whole line (without its CRLF) in the size or trailer state.
    bool TakeLine();

    State state_ = State::size;
    std::string line_;
    std::uint64_t left_ = 0;  // data bytes left in the current chunk
    bool sawReturn_ = false;  // the CR after a chunk's data came
    std::int64_t data_ = 0;
    std::string error_;
};

}  // namespace korvel::downloadbar
