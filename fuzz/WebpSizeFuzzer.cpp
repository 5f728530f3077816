// The WEBP reader of a picture's width and height.

#include "fuzz/PictureSizeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvel::fuzz::CheckPictureReader(korvel::platform::ReadWebpSize, data, size);
    return 0;
}
