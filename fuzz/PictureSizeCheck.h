#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/pictures/PictureSize.h"

namespace korvel::fuzz {

// The promises of a reader of picture headers, whatever the bytes: sides
// within bounds when found and none otherwise; and the bytes cut anywhere
// before give either a wish for more or the same answer, since a reader
// judges only the bytes it has.
inline void CheckPictureReader(platform::PictureSize (*reader)(std::string_view),
                               const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const platform::PictureSize whole = reader(bytes);
    if (whole.read == platform::HeaderRead::found) {
        KORVEL_FUZZ_CHECK(whole.width >= 1 && whole.width <= platform::kMaxPictureSide);
        KORVEL_FUZZ_CHECK(whole.height >= 1 && whole.height <= platform::kMaxPictureSide);
    } else {
        KORVEL_FUZZ_CHECK(whole.width == 0 && whole.height == 0);
    }
    // The cut is a copy of its own, so that a read past it is seen.
    const std::size_t cutAt = size == 0 ? 0 : data[0] % (size + 1);
    const std::string cut = bytes.substr(0, cutAt);
    const platform::PictureSize part = reader(cut);
    KORVEL_FUZZ_CHECK(
        part.read == platform::HeaderRead::needMore ||
        (part.read == whole.read && part.width == whole.width && part.height == whole.height));
}

}  // namespace korvel::fuzz
