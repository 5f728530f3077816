#pragma once

#include <cstdint>
#include <string_view>

namespace korvel::platform {

// What a reader made of a picture's first bytes.
enum class HeaderRead {
    found,       // the width and height are known
    needMore,    // the header goes on past the bytes given
    unreadable,  // not this format, or a header that contradicts itself
};

// A picture's width and height in pixels, as its header gives them. Both
// are at least 1 and below 2^31 when found.
struct PictureSize {
    HeaderRead read = HeaderRead::unreadable;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The largest width or height taken as true: more says the header lies.
inline constexpr std::uint32_t kMaxPictureSide = 0x7FFFFFFF;

// The dimensions of `bytes`, the first bytes of a picture, told by its
// signature: jpg, png, gif, webp, avif, bmp or svg. Reads no byte outside
// `bytes` and takes a bounded number of steps whatever they hold.
PictureSize ReadPictureSize(std::string_view bytes);

// One reader per format; each expects its own signature at the start.
PictureSize ReadJpegSize(std::string_view bytes);
PictureSize ReadPngSize(std::string_view bytes);
PictureSize ReadGifSize(std::string_view bytes);
PictureSize ReadWebpSize(std::string_view bytes);
PictureSize ReadAvifSize(std::string_view bytes);
PictureSize ReadBmpSize(std::string_view bytes);
PictureSize ReadSvgSize(std::string_view bytes);

}  // namespace korvel::platform
