#include "platform/pictures/HeaderBytes.h"

namespace korvel::platform {

using namespace header_bytes;

namespace {

// The lossy bitstream: a frame tag of 3 bytes, the start code, then the
// 14-bit sides (their top 2 bits scale, which the size ignores).
PictureSize LossySize(std::string_view bytes) {
    if (!Has(bytes, 20, 10)) {
        return NeedMore();
    }
    if (Signature(bytes, "\x9d\x01\x2a", 23) != HeaderRead::found) {
        return Unreadable();
    }
    return Found(Le16(bytes, 26) & 0x3FFF, Le16(bytes, 28) & 0x3FFF);
}

// The lossless bitstream: a signature byte, then the sides less one in 14
// bits each.
PictureSize LosslessSize(std::string_view bytes) {
    if (!Has(bytes, 20, 5)) {
        return NeedMore();
    }
    if (Byte(bytes, 20) != 0x2F) {
        return Unreadable();
    }
    const std::uint32_t bits = Le32(bytes, 21);
    return Found((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
}

// The extended header: flags and reserved bytes, then the canvas sides less
// one in 24 bits each.
PictureSize ExtendedSize(std::string_view bytes) {
    if (!Has(bytes, 20, 10)) {
        return NeedMore();
    }
    return Found(Le24(bytes, 24) + 1ULL, Le24(bytes, 27) + 1ULL);
}

}  // namespace

// "RIFF", the length, "WEBP", then the first chunk tells the kind.
PictureSize ReadWebpSize(std::string_view bytes) {
    HeaderRead signature = Signature(bytes, "RIFF");
    if (signature == HeaderRead::found) {
        signature = Signature(bytes, "WEBP", 8);
    }
    if (signature != HeaderRead::found) {
        return {signature, 0, 0};
    }
    if (!Has(bytes, 12, 4)) {
        return NeedMore();
    }
    const std::string_view kind = bytes.substr(12, 4);
    if (kind == "VP8 ") {
        return LossySize(bytes);
    }
    if (kind == "VP8L") {
        return LosslessSize(bytes);
    }
    if (kind == "VP8X") {
        return ExtendedSize(bytes);
    }
    return Unreadable();
}

}  // namespace korvel::platform
