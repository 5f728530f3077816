#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::test {

// Bytes that differ from position to position, so that a misplaced or
// foreign block shows; each `seed` gives a different run of bytes.
inline std::string Pattern(std::size_t size, unsigned seed = 0) {
    std::string text(size, '\0');
    std::uint32_t state = 2463534242u + seed;
    for (char& c : text) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xFF);
    }
    return text;
}

}  // namespace korvel::test
