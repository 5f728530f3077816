#include "scanner/ThumbnailLinks.h"

#include <algorithm>
#include <utility>

#include "scanner/FoundLinks.h"
#include "scanner/ScanImpl.h"

namespace korvel::scanner {

namespace {

// The types that ClassifyLink gives picture files ("jpeg" comes as "jpg").
constexpr std::string_view kPictureTypes[] = {"jpg", "jpe",  "png", "gif", "webp", "avif", "bmp",
                                              "tif", "tiff", "svg", "ico", "heic", "jxl"};

void Report(TImpl& Impl, const std::vector<THeldThumbnail>& Thumbnails,
            const std::string& MainPicture) {
    TCrackUrl linkUrl;
    TLinkMarks marks;
    if (!MainPicture.empty()) {
        marks.FullSizeUrl = &MainPicture;
    }
    for (const THeldThumbnail& held : Thumbnails) {
        ProcessFoundLink(Impl, TLinkOrigin{&held.PageUrl, held.Depth, held.NextChain}, held.Value,
                         held.LinkKind, linkUrl, 0, marks);
    }
}

}  // namespace

bool IsPictureLinkType(std::string_view Type) {
    return std::find(std::begin(kPictureTypes), std::end(kPictureTypes), Type) !=
           std::end(kPictureTypes);
}

void ReleaseThumbnails(TImpl& Impl, const std::string& PageKey, const std::string& MainPicture) {
    const auto held = Impl.Gallery.Held.find(PageKey);
    if (held == Impl.Gallery.Held.end()) {
        return;
    }
    const std::vector<THeldThumbnail> thumbnails = std::move(held->second);
    Impl.Gallery.Held.erase(held);
    Report(Impl, thumbnails, MainPicture);
}

void ReleaseAllThumbnails(TImpl& Impl) {
    auto held = std::move(Impl.Gallery.Held);
    Impl.Gallery.Held.clear();
    for (const auto& entry : held) {
        Report(Impl, entry.second, "");
    }
}

}  // namespace korvel::scanner
