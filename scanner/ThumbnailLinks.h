#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scanner/CrackUrl.h"

namespace korvel::scanner {

class TImpl;

// True for a link type (ClassifyLink) that names a picture file.
bool IsPictureLinkType(std::string_view Type);

// A picture that a link to a page wraps, held back until that page (its
// photo page) is read: the link is then reported as the thumbnail of the
// page's main picture, or, when there is none, as a picture of its own.
struct THeldThumbnail {
    std::string Value;  // as the link walk gave it
    int LinkKind = 0;
    TCrackUrl PageUrl;  // the page it was found on
    int Depth = 1;
    int NextChain = 0;
};

// A scan's memory of galleries: pages left out for their depth (a next link
// may reach them later), pages queued and not read yet, and thumbnails held
// for their photo pages. Keys are VisitedKey of the pages' addresses.
struct TGalleryLinks {
    std::unordered_set<std::string> PagesBeyondDepth;
    std::unordered_set<std::string> AwaitedPages;
    // Ordered, so that thumbnails left at the scan's end come in one order.
    std::map<std::string, std::vector<THeldThumbnail>> Held;

    void Clear() {
        PagesBeyondDepth.clear();
        AwaitedPages.clear();
        Held.clear();
    }
};

// The photo page whose key is PageKey has been read: its held thumbnails
// are reported, each as the thumbnail of MainPicture (none when empty).
void ReleaseThumbnails(TImpl& Impl, const std::string& PageKey, const std::string& MainPicture);

// The scan ends: the thumbnails whose photo pages were never read (failed,
// not a page, stopped) are reported as pictures of their own.
void ReleaseAllThumbnails(TImpl& Impl);

}  // namespace korvel::scanner
