/*
 * Reads the chunked coding as a state machine that survives any split of the input. Size and
 * trailer lines gather byte by byte in line_ and are parsed at their LF. Data bytes pass straight
 * to the sink until left_ runs out, and dataEnd checks the line end after each chunk. Done and
 * failed are final: Read uses no more bytes once either is reached.
 */
#include "downloadbar/ChunkedBody.h"

#include <algorithm>
#include <limits>

#include "platform/AsciiText.h"

namespace korvel::downloadbar {

namespace {

// A chunk-size line or a trailer field may be this long; a whole trailer
// this many bytes: a real one is a few lines.
constexpr std::size_t kMaxLine = 8 * 1024;
constexpr std::uint64_t kMaxChunk = std::uint64_t{1} << 62;

}  // namespace

bool ChunkedBody::Fail(std::string reason) {
    state_ = State::failed;
    error_ = std::move(reason);
    return false;
}

bool ChunkedBody::TakeLine() {
    // Drops one CR, so that CRLF and a bare LF end a line alike.
    if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
    }
    if (state_ == State::trailer) {
        // Trailer fields say nothing the file needs; the empty line ends them.
        if (line_.empty()) {
            state_ = State::done;
        }
        return true;
    }
    // chunk-size [ ";" extensions ]: the extensions are skipped.
    const std::string_view text = platform::TrimBlanks(
        std::string_view(line_).substr(0, std::min(line_.find(';'), line_.size())));
    // Also taken for a blank line, or one that holds only extensions, such as ";x".
    if (text.empty()) {
        return Fail("a chunk of the body has no size");
    }
    std::uint64_t size = 0;
    for (const char c : text) {
        const int digit = platform::HexDigitValue(c);
        if (digit < 0) {
            return Fail("a chunk size of the body is not a hexadecimal number");
        }
        // Checked before each digit: a size of at most 2^58 becomes at most 2^62 + 15, so the
        // 64-bit value never wraps. Sixteen F digits fail at the last one.
        if (size > (kMaxChunk >> 4)) {
            return Fail("a chunk of the body claims more bytes than any file has");
        }
        size = size * 16 + static_cast<std::uint64_t>(digit);
    }
    left_ = size;
    // A size of 0 is the last chunk; the trailer follows it.
    state_ = size == 0 ? State::trailer : State::data;
    return true;
}

std::size_t ChunkedBody::Read(const char* data, std::size_t count, const Sink& sink) {
    std::size_t used = 0;
    while (used < count && state_ != State::done && state_ != State::failed) {
        switch (state_) {
            case State::size:
            case State::trailer: {
                // One byte at a time, since a line can be split across calls.
                const char c = data[used++];
                if (c == '\n') {
                    if (!TakeLine()) {
                        return used;
                    }
                    line_.clear();
                } else if (line_.size() >= kMaxLine) {
                    Fail("a line of the chunked body is longer than " + std::to_string(kMaxLine) +
                         " bytes");
                    return used;
                } else {
                    line_ += c;
                }
                break;
            }
            case State::data: {
                // For example, with 10 bytes left in the chunk and 4 in the input, take is 4 and
                // the state stays data.
                const std::size_t take = static_cast<std::size_t>(
                    std::min<std::uint64_t>(left_, static_cast<std::uint64_t>(count - used)));
                if (!sink(data + used, take)) {
                    // Leaves error_ empty, so callers can tell a refused write from a coding
                    // fault.
                    state_ = State::failed;
                    return used;
                }
                used += take;
                left_ -= take;
                data_ += static_cast<std::int64_t>(take);
                if (left_ == 0) {
                    state_ = State::dataEnd;
                }
                break;
            }
            case State::dataEnd: {
                // The CRLF after a chunk's data (a bare LF is taken too).
                const char c = data[used++];
                if (c == '\n') {
                    state_ = State::size;
                    sawReturn_ = false;
                } else if (c == '\r' && !sawReturn_) {
                    sawReturn_ = true;
                } else {
                    // Any other byte means the data ran past the chunk's size.
                    Fail("a chunk of the body is longer than its size says");
                    return used;
                }
                break;
            }
            case State::done:
            case State::failed:
                break;
        }
    }
    return used;
}

}  // namespace korvel::downloadbar
