// The readers of a picture's width and height from its first bytes: real
// pictures of every format, each cut short at every length, and headers
// made to mislead.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "platform/pictures/PictureSize.h"

namespace korvel::platform {

// Found by GoogleTest beside the type, for readable failures.
void PrintTo(HeaderRead read, std::ostream* out) {
    *out << (read == HeaderRead::found      ? "found"
             : read == HeaderRead::needMore ? "needMore"
                                            : "unreadable");
}

namespace {

using namespace std::string_literals;

std::string PictureBytes(const std::string& name) {
    std::ifstream in(std::string(KORVEL_TEST_PICTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Picture {
    const char* file;
    std::uint32_t width, height;
};

void PrintTo(const Picture& picture, std::ostream* out) {
    *out << picture.file;
}

class PictureFileTest : public ::testing::TestWithParam<Picture> {};

// Of make_pictures.py, with the sides it gives each.
const Picture kPictures[] = {
    {"gray.png", 31, 17},     {"wide.png", 640, 2},          {"plain.gif", 23, 11},
    {"bottom-up.bmp", 9, 5},  {"top-down.bmp", 12, 7},       {"core.bmp", 6, 4},
    {"v5.bmp", 14, 3},        {"baseline.jpg", 40, 24},      {"progressive.jpg", 33, 21},
    {"exif.jpg", 48, 16},     {"lossless.webp", 300, 200},   {"extended.webp", 1000, 10},
    {"lossy.webp", 257, 129}, {"plain.avif", 1920, 1080},    {"thumbnail-first.avif", 4000, 3000},
    {"sides.svg", 120, 80},   {"viewbox.svg", 64, 32},       {"width-only.svg", 200, 100},
    {"percent.svg", 90, 45},  {"byte-order-mark.svg", 7, 9},
};

TEST_P(PictureFileTest, ReadsTheSidesOfTheWholePicture) {
    const std::string bytes = PictureBytes(GetParam().file);
    ASSERT_FALSE(bytes.empty()) << "missing picture " << GetParam().file;
    const PictureSize size = ReadPictureSize(bytes);
    EXPECT_EQ(size.read, HeaderRead::found);
    EXPECT_EQ(size.width, GetParam().width);
    EXPECT_EQ(size.height, GetParam().height);
}

// However short the bytes, a reader asks for more or gives the true sides;
// it never takes a cut header for a bad one or reads a wrong size.
TEST_P(PictureFileTest, AsksForMoreUntilTheHeaderIsIn) {
    const std::string bytes = PictureBytes(GetParam().file);
    ASSERT_FALSE(bytes.empty());
    bool found = false;
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        // A copy of its own, so that the sanitizer sees a read past the cut.
        const std::string cut = bytes.substr(0, length);
        const PictureSize size = ReadPictureSize(cut);
        if (size.read == HeaderRead::found) {
            EXPECT_EQ(size.width, GetParam().width) << "at " << length << " bytes";
            EXPECT_EQ(size.height, GetParam().height) << "at " << length << " bytes";
            found = true;
        } else {
            ASSERT_FALSE(found) << "lost the size again at " << length << " bytes";
            ASSERT_EQ(size.read, HeaderRead::needMore) << "at " << length << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFileTest, ::testing::ValuesIn(kPictures),
                         [](const auto& test) {
                             std::string name = test.param.file;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

struct HostileCase {
    const char* name;
    std::string bytes;
    HeaderRead read;
    std::uint32_t width = 0, height = 0;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileHeaderTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileHeaderTest, GivesNoFalseSize) {
    const PictureSize size = ReadPictureSize(GetParam().bytes);
    EXPECT_EQ(size.read, GetParam().read);
    EXPECT_EQ(size.width, GetParam().width);
    EXPECT_EQ(size.height, GetParam().height);
}

std::string Be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Box(const std::string& type, const std::string& content) {
    return Be32(static_cast<std::uint32_t>(content.size() + 8)) + type + content;
}

const std::string kFtyp = Box("ftyp", "avif\0\0\0\0mif1"s);
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s;
const std::string kBmp = "BM\0\0\0\0\0\0\0\0\0\0\0\0"s;
const std::string kSvgStart = "<svg xmlns='http://www.w3.org/2000/svg' ";

// The extents and their associations of an AVIF meta box.
std::string AvifMeta(const std::string& ipma, const std::string& extents) {
    return Box("meta", "\0\0\0\0"s + Box("pitm", "\0\0\0\0\0\1"s) +
                           Box("iprp", Box("ipco", extents) + Box("ipma", "\0\0\0\0"s + ipma)));
}

const std::string kExtent = Box("ispe", "\0\0\0\0"s + Be32(640) + Be32(480));

const HostileCase kHostile[] = {
    {"Nothing", "", HeaderRead::needMore},
    {"PlainText", "hello, this is no picture at all", HeaderRead::unreadable},
    {"HtmlPage", "<!DOCTYPE html><html><body>404</body></html>", HeaderRead::unreadable},
    // JPEG
    {"JpegScanBeforeFrame", "\xff\xd8\xff\xda\0\x08\1\1\0\0\x3f\0"s, HeaderRead::unreadable},
    {"JpegSegmentShorterThanItsLength", "\xff\xd8\xff\xe0\0\1"s, HeaderRead::unreadable},
    {"JpegFrameTooShort", "\xff\xd8\xff\xc0\0\5\x08\0\x10\0"s, HeaderRead::unreadable},
    {"JpegHeightZero", "\xff\xd8\xff\xc0\0\x0b\x08\0\0\0\x10\1\1\x11\0"s, HeaderRead::unreadable},
    {"JpegOnlyFillBytes", "\xff\xd8" + std::string(5000, '\xff'), HeaderRead::needMore},
    {"JpegNoMarkerAfterSegment", "\xff\xd8\xff\xe0\0\2\x12\x34"s, HeaderRead::unreadable},
    {"JpegExifBeyondTheBytes", "\xff\xd8\xff\xe1\xff\xff" + std::string(1000, 'x'),
     HeaderRead::needMore},
    {"JpegDefineTablesIsNoFrame",
     "\xff\xd8\xff\xc4\0\x0b\x08\0\x10\0\x10\1\1\x11\0\xff\xc0\0\x0b\x08\0\x02\0\x03\1\1\x11\0"s,
     HeaderRead::found, 3, 2},
    // PNG
    {"PngOtherFirstChunk", "\x89PNG\r\n\x1a\n\0\0\0\x0dtEXt\0\0\0\1\0\0\0\1"s,
     HeaderRead::unreadable},
    {"PngWidthOver31Bits", kPng + "\x80\0\0\0\0\0\0\1"s, HeaderRead::unreadable},
    {"PngHeightZero", kPng + "\0\0\0\1\0\0\0\0"s, HeaderRead::unreadable},
    // GIF
    {"GifOtherVersion", "GIF88a\1\0\1\0"s, HeaderRead::unreadable},
    {"GifWidthZero", "GIF89a\0\0\1\0"s, HeaderRead::unreadable},
    // BMP
    {"BmpUnknownInfoSize", kBmp + "\xc8\0\0\0\1\0\0\0\1\0\0\0"s, HeaderRead::unreadable},
    {"BmpNegativeWidth", kBmp + "\x28\0\0\0\xff\xff\xff\xff\1\0\0\0"s, HeaderRead::unreadable},
    {"BmpLeastHeight", kBmp + "\x28\0\0\0\1\0\0\0\0\0\0\x80"s, HeaderRead::unreadable},
    {"BmpMostNegativeHeightButOne", kBmp + "\x28\0\0\0\1\0\0\0\1\0\0\x80"s, HeaderRead::found, 1,
     0x7FFFFFFF},
    // WebP
    {"WebpUnknownChunk", "RIFF\0\0\0\0WEBPVP8Z\0\0\0\0"s, HeaderRead::unreadable},
    {"WebpLossyWithoutStartCode", "RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\0\0\0\1\0\1\0"s,
     HeaderRead::unreadable},
    {"WebpLosslessWrongSignature", "RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2e\0\0\0\0"s,
     HeaderRead::unreadable},
    {"RiffOfAnotherKind", "RIFF\0\0\0\0WAVEfmt "s, HeaderRead::unreadable},
    // AVIF
    {"AvifOtherBrand", Box("ftyp", "heic\0\0\0\0mif1"s) + AvifMeta("", kExtent),
     HeaderRead::unreadable},
    {"AvifBoxSmallerThanItsHeader", kFtyp + Be32(4) + "meta", HeaderRead::unreadable},
    {"AvifLargeBoxBeforeMeta", kFtyp + Be32(1) + "mdat" + "\0\0\0\x10\0\0\0\0"s,
     HeaderRead::needMore},
    {"AvifBoxPastAnyFile", kFtyp + Be32(1) + "mdat" + "\x7f\xff\xff\xff\xff\xff\xff\xff"s,
     HeaderRead::unreadable},
    {"AvifMdatToTheEndBeforeMeta", kFtyp + Be32(0) + "mdat" + std::string(100, '\0'),
     HeaderRead::needMore},
    {"AvifChildLargerThanMeta",
     kFtyp + Box("meta", "\0\0\0\0"s + Be32(400) + "iprp" + std::string(20, '\0')),
     HeaderRead::unreadable},
    {"AvifEndlessAssociationCount", kFtyp + AvifMeta(Be32(0xFFFFFFFF) + "\0\1\1\x81"s, kExtent),
     HeaderRead::found, 640, 480},
    {"AvifAssociationPastTheProperties", kFtyp + AvifMeta(Be32(1) + "\0\1\1\x85"s, kExtent),
     HeaderRead::found, 640, 480},
    {"AvifNoExtent", kFtyp + AvifMeta(Be32(0), Box("pixi", "\0\0\0\0\1\x08"s)),
     HeaderRead::unreadable},
    {"AvifExtentCutShort", kFtyp + AvifMeta(Be32(0), Box("ispe", "\0\0\0\0\0\0\1\0"s)),
     HeaderRead::unreadable},
    {"AvifMetaBeyondTheBytes", kFtyp + Be32(5000) + "meta" + std::string(300, '\0'),
     HeaderRead::needMore},
    // SVG
    {"SvgCommentNotClosed", "<?xml version='1.0'?><!-- <svg width='5' height='5'>",
     HeaderRead::needMore},
    {"SvgOtherUnits", kSvgStart + "width='10em' height='3cm'>", HeaderRead::unreadable},
    {"SvgOtherUnitsWithViewBox", kSvgStart + "width='10em' height='3cm' viewBox='0 0 30 20'>",
     HeaderRead::found, 30, 20},
    {"SvgHugeWidth", kSvgStart + "width='1e40' height='10'>", HeaderRead::unreadable},
    {"SvgNegativeViewBox", kSvgStart + "viewBox='0 0 -30 20'>", HeaderRead::unreadable},
    {"SvgViewBoxOfThreeNumbers", kSvgStart + "viewBox='0 0 30'>", HeaderRead::unreadable},
    {"SvgTagNotClosed", kSvgStart + "width='10' height='10'", HeaderRead::needMore},
    {"SvgValueWithoutQuotes", kSvgStart + "width=10 height=10>", HeaderRead::unreadable},
    {"SvgOtherFirstElement", "<svgx width='10' height='10'>", HeaderRead::unreadable},
    {"SvgFractionRounded", kSvgStart + "width='0.2' height='10.5px'/>", HeaderRead::found, 1, 11},
};

INSTANTIATE_TEST_SUITE_P(Headers, HostileHeaderTest, ::testing::ValuesIn(kHostile),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace korvel::platform
