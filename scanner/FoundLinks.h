#pragma once

#include <string>

#include "scanner/CrackUrl.h"
#include "scanner/PageHead.h"

namespace korvel::scanner {

class TImpl;
class THttpGet;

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

// Follows a meta refresh of Page's head, when AllowRedirect is set and Tag
// is one: its target is queued once per scan, at the page's own depth,
// without filters or limits.
void FollowMetaRefresh(TImpl& Impl, THttpGet& Page, const THeadTag& Tag);

}  // namespace korvel::scanner
