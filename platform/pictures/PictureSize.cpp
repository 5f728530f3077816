#include "platform/pictures/PictureSize.h"

#include "platform/pictures/HeaderBytes.h"

namespace korvel::platform {

// Each reader refuses what does not carry its signature, so the first one
// that finds or wants more is the format's. The SVG reader, which reads
// text, comes last.
PictureSize ReadPictureSize(std::string_view bytes) {
    using Reader = PictureSize (*)(std::string_view);
    constexpr Reader kReaders[] = {ReadJpegSize, ReadPngSize, ReadGifSize, ReadWebpSize,
                                   ReadAvifSize, ReadBmpSize, ReadSvgSize};
    bool wantsMore = false;
    for (const Reader reader : kReaders) {
        const PictureSize size = reader(bytes);
        if (size.read == HeaderRead::found) {
            return size;
        }
        wantsMore = wantsMore || size.read == HeaderRead::needMore;
    }
    // Too few bytes to tell, or a format whose header goes on.
    return wantsMore ? header_bytes::NeedMore() : header_bytes::Unreadable();
}

}  // namespace korvel::platform
