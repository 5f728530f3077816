#include "scanner/FoundLinks.h"

#include "scanner/HttpGet.h"
#include "scanner/HttpScan.h"
#include "scanner/LinkExtraction.h"
#include "scanner/LinkKinds.h"
#include "scanner/LinkResolution.h"
#include "scanner/NextPageLinks.h"
#include "scanner/ScanImpl.h"
#include "scanner/VisitedKeys.h"

namespace korvel::scanner {

namespace {

// A found link once it has passed resolution, typing and the keyword filters.
struct TAcceptedLink {
    std::string Url;
    std::string Type;
    bool Web = true;  // http or https: may be recorded as a host and followed
};

bool KeywordsAccept(const TImpl& Impl, const std::string& Url) {
    if (Impl.KeywordsFilterEnabled && Impl.FilterKeywords.Count() > 0 &&
        ContainsKeyword(Impl.FilterKeywords, Url)) {
        return false;
    }
    if (Impl.KeywordsLimiterEnabled && Impl.LimiterKeywords.Count() > 0 &&
        !ContainsKeyword(Impl.LimiterKeywords, Url)) {
        return false;
    }
    return true;
}

// Resolves, filters and types a value, cracking it into LinkUrl; false when
// the value is dropped.
bool AcceptLink(TImpl& Impl, const TCrackUrl& Page, const std::string& Value, TCrackUrl& LinkUrl,
                TAcceptedLink& Link) {
    const TResolvedLink resolved = ResolveLink(Page, Value);
    if (resolved.Url.empty() || !KeywordsAccept(Impl, resolved.Url)) {
        return false;
    }
    Link.Url = resolved.Url;
    Link.Type = resolved.PresetType;
    std::string scheme;
    if (Link.Type == "0") {
        const TLinkClass link = ClassifyLink(Link.Url);
        Link.Type = link.Type;
        scheme = link.Scheme;
    }
    if (Link.Type == "0") {
        return false;
    }
    // A mail address does not crack: it stays on no site.
    LinkUrl.Crack(Link.Url, Impl.Scheduler->LocalRoot);
    Link.Web = scheme.compare(0, 4, "http") == 0;
    return true;
}

// Adds the link's host to VisitedHosts; true when it was not there yet.
bool RecordHost(TImpl& Impl, const TCrackUrl& LinkUrl) {
    if (!LinkUrl.Valid) {
        return false;  // no host to record
    }
    int found = -1;
    int insertAt = -1;
    return !Impl.VisitedHosts.FindOrInsert(LinkUrl.HostName, found, insertAt, true);
}

bool OnSite(const TCrackUrl& Link, const TCrackUrl& Site) {
    return Link.Valid && Link.Domain == Site.Domain;
}

bool InPath(const TCrackUrl& Link, const TCrackUrl& Site, const std::string& Url) {
    return OnSite(Link, Site) && Url.find(Site.Directory) != std::string::npos;
}

bool FollowAllowed(const TImpl& Impl, const TCrackUrl& LinkUrl, const std::string& Url) {
    switch (Impl.LinkScan) {
        case TLinkScan::scanAllLinks:
            return true;
        case TLinkScan::scanInitialSite:
            return OnSite(LinkUrl, Impl.StartUrlParts);
        case TLinkScan::scanInitialPath:
            return InPath(LinkUrl, Impl.StartUrlParts, Url);
    }
    return false;
}

bool ReportAllowed(const TImpl& Impl, const TCrackUrl& Page, const TCrackUrl& LinkUrl,
                   const std::string& Url) {
    switch (Impl.LinkReport) {
        case TLinkReport::reportAllLinks:
            return true;
        case TLinkReport::reportCurrentSiteLinks:
            return OnSite(LinkUrl, Page);
        case TLinkReport::reportCurrentPathLinks:
            return InPath(LinkUrl, Page, Url);
    }
    return false;
}

// 'S' for every kind that loads a resource in place (src, srcset, CSS,
// icons and the like), 'H' for a link, a space otherwise.
char HrefOrSrcOf(int LinkKind) {
    if (LinkKind == markHref) {
        return 'H';
    }
    return LinkKind == markSrc || IsPicturePlace(LinkKind) ? 'S' : ' ';
}

// Fires OnLinkFound (unless the type filter holds the type back) and writes
// the link's results line; returns whether the handler lets it be followed.
bool ReportLink(TImpl& Impl, const TCrackUrl& Page, const TAcceptedLink& Link,
                const TCrackUrl& LinkUrl, int LinkKind, int CountArea) {
    std::string writeToFile = "x";
    bool follow = true;
    int found = -1;
    int insertAt = -1;
    const bool typeShown =
        !Impl.TypeFilterEnabled || Impl.FilterTypes.FindOrInsert(Link.Type, found, insertAt, false);
    THttpScan& component = Impl.Component;
    if (typeShown && component.OnLinkFound) {
        const std::string none;
        component.OnLinkFound(
            component, Link.Url, Link.Type, Page.GetUrl(), Link.Web ? LinkUrl.HostName : none,
            Link.Web ? LinkUrl.Directory : none, Link.Web ? LinkUrl.UrlPath : none,
            Link.Web ? LinkUrl.ExtraInfo : none, writeToFile, HrefOrSrcOf(LinkKind), CountArea,
            follow);
    }
    Impl.WriteLinkResult(Link.Type, Link.Url, writeToFile);
    return follow;
}

// "/robots.txt" on the link's own server.
std::string RobotsTxtUrl(const TCrackUrl& LinkUrl) {
    return LinkOrigin(LinkUrl) + "/robots.txt";
}

// True when the link is the next page of Origin and the chain may go on.
bool FollowsAsNextPage(const TImpl& Impl, const TLinkOrigin& Origin, const TLinkMarks& Marks,
                       const std::string& Url) {
    return Impl.NextPages > 0 && Origin.NextChain < Impl.NextPages &&
           (Marks.NextPage || IsNextPageAddress(Origin.PageUrl->GetUrl(), Url));
}

// Queues a page at Depth, within the queue limit and while the scan goes on.
void QueuePage(TImpl& Impl, const TLinkOrigin& Origin, const std::string& Url, int Depth,
               int NextChain) {
    THttpDwnld& scheduler = *Impl.Scheduler;
    if (scheduler.QueueCount() < Impl.MaxQueueSize && !scheduler.Stopped()) {
        scheduler.Enqueue(Url, Origin.PageUrl->GetUrl(), Depth, 0, NextChain);
        Impl.Gallery.AwaitedPages.insert(VisitedKey(Url));
    }
}

// Marks the page's VisitedUrls entry and queues it (and, for a new host, its
// robots.txt) when it may be followed. A style sheet is read at the depth of
// the page that uses it, as its pictures are that page's, and so is a next
// page; anything else in a picture's place is asked only as a picture,
// never fetched as a page. A page left out for its depth is kept in mind:
// a next link met later still follows it.
void FollowLink(TImpl& Impl, const TLinkOrigin& Origin, const TAcceptedLink& Link,
                const TCrackUrl& LinkUrl, int LinkKind, bool NewHost, bool NextPage) {
    int found = -1;
    int insertAt = -1;
    // Looked up again: a handler may have let other work change the list.
    if (!Impl.VisitedUrls.FindOrInsert(VisitedKey(Link.Url), found, insertAt, false)) {
        return;
    }
    const bool sheet = !Impl.Classic && IsStyleSheetUrl(Link.Url);
    if (Link.Type != "htm" || (IsPicturePlace(LinkKind) && !sheet)) {
        Impl.VisitedUrls.SetObject(found, 0);
        return;
    }
    Impl.VisitedUrls.SetObject(found, 1);
    if (!FollowAllowed(Impl, LinkUrl, Link.Url)) {
        return;
    }
    THttpDwnld& scheduler = *Impl.Scheduler;
    if (NewHost && Impl.SeekRobotsTxt && LinkUrl.Valid) {
        // Never retried: it is queued with its retries used up.
        scheduler.Enqueue(RobotsTxtUrl(LinkUrl), "", Origin.Depth + 1, Impl.Retries);
    }
    const bool next = NextPage && !sheet;
    const int depth = sheet || next ? Origin.Depth : Origin.Depth + 1;
    if (depth > scheduler.DepthSearchLevel) {
        Impl.Gallery.PagesBeyondDepth.insert(VisitedKey(Link.Url));
        return;
    }
    QueuePage(Impl, Origin, Link.Url, depth, next ? Origin.NextChain + 1 : 0);
}

}  // namespace

bool ProcessFoundLink(TImpl& Impl, THttpGet& Page, const std::string& Value, int LinkKind,
                      TCrackUrl& LinkUrl, int CountArea) {
    return ProcessFoundLink(Impl, TLinkOrigin{&Page.CrackUrl, Page.Depth, Page.NextChain}, Value,
                            LinkKind, LinkUrl, CountArea, TLinkMarks{});
}

bool ProcessFoundLink(TImpl& Impl, const TLinkOrigin& Origin, const std::string& Value,
                      int LinkKind, TCrackUrl& LinkUrl, int CountArea, const TLinkMarks& Marks,
                      TTakenLink* Taken) {
    TAcceptedLink link;
    if (!AcceptLink(Impl, *Origin.PageUrl, Value, LinkUrl, link)) {
        return false;
    }
    bool newHost = false;
    if (link.Web) {
        // What is left of a script call; the cracked record keeps it.
        if (!link.Url.empty() && link.Url.back() == ')') {
            link.Url.pop_back();
        }
        newHost = RecordHost(Impl, LinkUrl);
    }
    const bool next =
        link.Web && !IsPicturePlace(LinkKind) && FollowsAsNextPage(Impl, Origin, Marks, link.Url);
    int found = -1;
    int insertAt = -1;
    // Each URL passes once per scan; only scheme and host are case-blind.
    if (Impl.VisitedUrls.FindOrInsert(VisitedKey(link.Url), found, insertAt, true)) {
        // Met before and left out for its depth: as the next page it is
        // within reach now.
        if (next && Impl.Gallery.PagesBeyondDepth.erase(VisitedKey(link.Url)) != 0) {
            QueuePage(Impl, Origin, link.Url, Origin.Depth, Origin.NextChain + 1);
        }
        return false;
    }
    bool follow = true;
    if (ReportAllowed(Impl, *Origin.PageUrl, LinkUrl, link.Url)) {
        const bool thumbnail = Marks.FullSizeUrl != nullptr && *Marks.FullSizeUrl != link.Url;
        THttpScan& component = Impl.Component;
        if (thumbnail && component.OnFullSizeFound) {
            component.OnFullSizeFound(component, link.Url, *Marks.FullSizeUrl);
        }
        // Full-size pictures only: the thumbnail is met, and not reported.
        if (!thumbnail || !Impl.FullSizeOnly) {
            follow = ReportLink(Impl, *Origin.PageUrl, link, LinkUrl, LinkKind, CountArea);
        }
    }
    if (follow && link.Web) {
        FollowLink(Impl, Origin, link, LinkUrl, LinkKind, newHost, next);
    }
    if (Taken != nullptr) {
        Taken->Url = link.Url;
        Taken->Type = link.Type;
    }
    return true;
}

void FollowMetaRefresh(TImpl& Impl, THttpGet& Page, const THeadTag& Tag) {
    if (!Impl.AllowRedirect) {
        return;
    }
    const std::string target = MetaRefreshTarget(Tag, Page.CrackUrl);
    if (target.empty()) {
        return;
    }
    int found = -1;
    int insertAt = -1;
    if (Impl.VisitedUrls.FindOrInsert(VisitedKey(target), found, insertAt, true)) {
        return;
    }
    Impl.VisitedUrls.SetObject(insertAt, 1);
    Impl.Scheduler->Enqueue(target, Page.CrackUrl.GetUrl(), Page.Depth, 0);
}

}  // namespace korvel::scanner
