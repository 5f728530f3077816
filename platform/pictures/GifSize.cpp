#include "platform/pictures/HeaderBytes.h"

namespace korvel::platform {

using namespace header_bytes;

// The logical screen of the header: the size every frame is drawn in.
PictureSize ReadGifSize(std::string_view bytes) {
    HeaderRead signature = Signature(bytes, "GIF87a");
    if (signature == HeaderRead::unreadable) {
        signature = Signature(bytes, "GIF89a");
    }
    if (signature != HeaderRead::found) {
        return {signature, 0, 0};
    }
    if (!Has(bytes, 6, 4)) {
        return NeedMore();
    }
    return Found(Le16(bytes, 6), Le16(bytes, 8));
}

}  // namespace korvel::platform
