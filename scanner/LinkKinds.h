#pragma once

namespace korvel::scanner {

// The kind of a found link: which markup it came from. OnLinkFound shows
// markHref as 'H' and every kind that stands in a picture's place as 'S'.
enum TLinkKind : int {
    markHref = 4,         // href, or the argument of a popup call
    markValue = 5,        // a value attribute that holds a path
    markSrc = 6,          // src of frames, scripts and the like
    markBaseHref = 7,     // the page's base address
    markSrcset = 8,       // a candidate of srcset, data-srcset or imagesrcset
    markLazySrc = 9,      // data-src, data-original, data-lazy-src
    markCssUrl = 10,      // url() or @import in a style attribute, block or file
    markMetaImage = 11,   // og:image, twitter:image
    markIcon = 12,        // link rel icon, apple-touch-icon, preload as image
    markPictureSrc = 13,  // src of img and input, the background of old body and table tags
};

// True for the kinds that stand in a picture's place (img src, srcset, lazy
// loading, CSS url(), icons, social pictures): what a browser loads there is
// shown as a picture and never opened as a page.
constexpr bool IsPicturePlace(int Kind) {
    return Kind >= markSrcset && Kind <= markPictureSrc;
}

// Link kind of a value that no markup introduced (a page that reports itself).
inline constexpr int LinkKindNone = 32;

}  // namespace korvel::scanner
