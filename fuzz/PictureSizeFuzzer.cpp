// Every reader at once, as the size requests use them: the signature picks the reader.

#include "fuzz/PictureSizeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvel::fuzz::CheckPictureReader(korvel::platform::ReadPictureSize, data, size);
    return 0;
}
