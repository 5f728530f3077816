#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::core {

// The type box text that lists every picture type at once.
inline constexpr std::string_view kAllPictures = "all pictures";
// The same in the window's own Chinese, as its type box offers it.
inline constexpr std::string_view kAllPicturesChinese = "所有图片";

// The types the type box asks for: one type ("jpg"), a list ("jpg,png"),
// or every picture type (kAllPictures). Types compare in any letter case.
class TypeChoice {
public:
    // Reads the type box text: entries separated by "," with blanks around
    // them ignored, "all pictures" (or "all") for every picture type.
    explicit TypeChoice(std::string_view text);

    // True when a file of this extension (any case) is asked for.
    bool Matches(std::string_view extension) const;
    // What is wrong with the text ("" when nothing is): no type given, or an
    // entry that is no known file type.
    const std::string& Problem() const { return problem_; }

private:
    std::vector<std::string> types_;  // lower case
    bool allPictures_ = false;
    std::string problem_;
};

// True for the extensions of the picture formats a browser shows (jpg,
// jpeg, gif, png, webp, avif, svg, bmp, tif, tiff, ico), in any case.
bool IsPictureExtension(std::string_view extension);

// The extension of a picture's Content-Type ("image/jpeg; q=1" gives
// "jpg"); "" when it is no picture type.
std::string PictureExtensionOfContentType(std::string_view contentType);

}  // namespace korvel::core
