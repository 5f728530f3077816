#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pictures/PictureSize.h"

namespace korvel::platform::header_bytes {

// Bounded reads of whole numbers from a picture's header: the caller checks
// Has first, so that no read passes the end.
inline bool Has(std::string_view bytes, std::size_t at, std::size_t count) {
    return at <= bytes.size() && count <= bytes.size() - at;
}

inline std::uint32_t Byte(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

inline std::uint32_t Be16(std::string_view bytes, std::size_t at) {
    return Byte(bytes, at) << 8 | Byte(bytes, at + 1);
}

inline std::uint32_t Be32(std::string_view bytes, std::size_t at) {
    return Be16(bytes, at) << 16 | Be16(bytes, at + 2);
}

inline std::uint64_t Be64(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint64_t>(Be32(bytes, at)) << 32 | Be32(bytes, at + 4);
}

inline std::uint32_t Le16(std::string_view bytes, std::size_t at) {
    return Byte(bytes, at) | Byte(bytes, at + 1) << 8;
}

inline std::uint32_t Le24(std::string_view bytes, std::size_t at) {
    return Le16(bytes, at) | Byte(bytes, at + 2) << 16;
}

inline std::uint32_t Le32(std::string_view bytes, std::size_t at) {
    return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

// Whether `bytes` hold `signature` at `at`: needMore while they stop within
// it with all they have matching.
inline HeaderRead Signature(std::string_view bytes, std::string_view signature,
                            std::size_t at = 0) {
    const std::string_view have = at < bytes.size() ? bytes.substr(at) : std::string_view();
    const std::size_t count = have.size() < signature.size() ? have.size() : signature.size();
    if (have.substr(0, count) != signature.substr(0, count)) {
        return HeaderRead::unreadable;
    }
    return count < signature.size() ? HeaderRead::needMore : HeaderRead::found;
}

inline PictureSize NeedMore() {
    return {HeaderRead::needMore, 0, 0};
}

inline PictureSize Unreadable() {
    return {HeaderRead::unreadable, 0, 0};
}

// Found when both sides are sound; a zero or an absurd side is no answer.
inline PictureSize Found(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return Unreadable();
    }
    return {HeaderRead::found, static_cast<std::uint32_t>(width),
            static_cast<std::uint32_t>(height)};
}

}  // namespace korvel::platform::header_bytes
