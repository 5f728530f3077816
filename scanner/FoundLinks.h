#pragma once

#include <string>

#include "scanner/CrackUrl.h"
#include "scanner/PageHead.h"

namespace korvel::scanner {

class TImpl;
class THttpGet;

// The page a link was found on, as its links are handled: its address, its
// depth and its place in a chain of next pages (THttpGet's fields). A
// thumbnail held back until its photo page is read keeps its own copy.
struct TLinkOrigin {
    const TCrackUrl* PageUrl = nullptr;
    int Depth = 1;
    int NextChain = 0;
};

// What the page says of a link besides the link itself.
struct TLinkMarks {
    // The page marks it as its next page (TPageAnchors::NextHrefs).
    bool NextPage = false;
    // The link is a thumbnail of this full-size picture (absolute).
    const std::string* FullSizeUrl = nullptr;
};

// A link as it was taken: its absolute address and its type.
struct TTakenLink {
    std::string Url;
    std::string Type;
};

// Handles one value found on Page: makes it absolute, types it, applies the
// keyword filters, lets each URL through once per scan, reports it through
// OnLinkFound and the results file (within LinkReport and the type filter)
// and queues pages to follow (within LinkScan, the depth and the queue
// limit): never a link in a picture's place (IsPicturePlace), and a style
// sheet at the page's own depth. LinkUrl is the page's scratch record; the link is cracked into it.
// True when the link was new to the scan (it now takes a visited entry and
// maybe a row); false when it was dropped or met before.
bool ProcessFoundLink(TImpl& Impl, THttpGet& Page, const std::string& Value, int LinkKind,
                      TCrackUrl& LinkUrl, int CountArea);
// The same for a link of Origin. A next page (marked, or the page's address
// with its number one higher: IsNextPageAddress) is followed at the page's
// own depth while the chain is within NextPages, and a page that was met
// before but left out for its depth is followed then. A thumbnail fires
// OnFullSizeFound before it is reported, and with FullSizeOnly is not
// reported at all. Taken, when given, receives the link when it was new.
bool ProcessFoundLink(TImpl& Impl, const TLinkOrigin& Origin, const std::string& Value,
                      int LinkKind, TCrackUrl& LinkUrl, int CountArea, const TLinkMarks& Marks,
                      TTakenLink* Taken = nullptr);

// Follows a meta refresh of Page's head, when AllowRedirect is set and Tag
// is one: its target is queued once per scan, at the page's own depth,
// without filters or limits.
void FollowMetaRefresh(TImpl& Impl, THttpGet& Page, const THeadTag& Tag);

}  // namespace korvel::scanner
