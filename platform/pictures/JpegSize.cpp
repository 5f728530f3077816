#include "platform/pictures/HeaderBytes.h"

namespace korvel::platform {

using namespace header_bytes;

namespace {

// The start-of-frame markers of every coding (baseline, extended,
// progressive, lossless, arithmetic); C4, C8 and CC are other tables.
bool IsFrameStart(std::uint32_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, with no length after them.
bool StandsAlone(std::uint32_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

}  // namespace

// The segments from the start on, each skipped by its length (APPn with
// EXIF and its thumbnail too), up to the first frame header, which holds
// the height and width. Every step moves on by at least one byte.
PictureSize ReadJpegSize(std::string_view bytes) {
    const HeaderRead signature = Signature(bytes, "\xff\xd8\xff");
    if (signature != HeaderRead::found) {
        return {signature, 0, 0};
    }
    std::size_t at = 2;
    for (;;) {
        if (!Has(bytes, at, 1)) {
            return NeedMore();
        }
        if (Byte(bytes, at) != 0xFF) {
            return Unreadable();
        }
        // Fill bytes: any number of 0xFF before the marker itself.
        while (Has(bytes, at + 1, 1) && Byte(bytes, at + 1) == 0xFF) {
            ++at;
        }
        if (!Has(bytes, at + 1, 1)) {
            return NeedMore();
        }
        const std::uint32_t marker = Byte(bytes, at + 1);
        at += 2;
        if (StandsAlone(marker)) {
            continue;
        }
        // The image data or its end before any frame: no size to find.
        if (marker == 0xDA || marker == 0xD9 || marker == 0x00) {
            return Unreadable();
        }
        if (!Has(bytes, at, 2)) {
            return NeedMore();
        }
        const std::uint32_t length = Be16(bytes, at);
        if (length < 2) {
            return Unreadable();
        }
        if (IsFrameStart(marker)) {
            // Length, precision, then height and width.
            if (length < 7) {
                return Unreadable();
            }
            if (!Has(bytes, at + 3, 4)) {
                return NeedMore();
            }
            return Found(Be16(bytes, at + 5), Be16(bytes, at + 3));
        }
        at += length;
    }
}

}  // namespace korvel::platform
