#include "platform/pictures/HeaderBytes.h"

#include <cstdint>

namespace korvel::platform {

using namespace header_bytes;

// The file header (14 bytes), then the information header: the old one of
// 12 bytes with 16-bit sides, or one of 16 to 124 bytes with 32-bit signed
// sides, where a negative height stores the rows top down.
PictureSize ReadBmpSize(std::string_view bytes) {
    const HeaderRead signature = Signature(bytes, "BM");
    if (signature != HeaderRead::found) {
        return {signature, 0, 0};
    }
    if (!Has(bytes, 14, 4)) {
        return NeedMore();
    }
    const std::uint32_t infoSize = Le32(bytes, 14);
    if (infoSize == 12) {
        if (!Has(bytes, 18, 4)) {
            return NeedMore();
        }
        return Found(Le16(bytes, 18), Le16(bytes, 20));
    }
    if (infoSize < 16 || infoSize > 124) {
        return Unreadable();
    }
    if (!Has(bytes, 18, 8)) {
        return NeedMore();
    }
    const auto width = static_cast<std::int32_t>(Le32(bytes, 18));
    const auto height = static_cast<std::int64_t>(static_cast<std::int32_t>(Le32(bytes, 22)));
    if (width <= 0) {
        return Unreadable();
    }
    return Found(static_cast<std::uint64_t>(width),
                 static_cast<std::uint64_t>(height < 0 ? -height : height));
}

}  // namespace korvel::platform
