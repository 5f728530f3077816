#include "platform/pictures/HeaderBytes.h"

namespace korvel::platform {

using namespace header_bytes;

// The signature, then the IHDR chunk, which must come first.
PictureSize ReadPngSize(std::string_view bytes) {
    const HeaderRead signature = Signature(bytes, "\x89PNG\r\n\x1a\n");
    if (signature != HeaderRead::found) {
        return {signature, 0, 0};
    }
    if (Signature(bytes, "IHDR", 12) == HeaderRead::unreadable) {
        return Unreadable();
    }
    if (!Has(bytes, 16, 8)) {
        return NeedMore();
    }
    return Found(Be32(bytes, 16), Be32(bytes, 20));
}

}  // namespace korvel::platform
