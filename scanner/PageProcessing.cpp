#include "scanner/PageProcessing.h"

#include "platform/AsciiText.h"
#include "scanner/FoundLinks.h"
#include "scanner/HtmlText.h"
#include "scanner/HttpGet.h"
#include "scanner/HttpScan.h"
#include "scanner/LinkExtraction.h"
#include "scanner/LinkKinds.h"
#include "scanner/LinkResolution.h"
#include "scanner/PageAnchors.h"
#include "scanner/PageEncoding.h"
#include "scanner/PageHead.h"
#include "scanner/ScanImpl.h"
#include "scanner/ThumbnailLinks.h"
#include "scanner/UrlMasking.h"
#include "scanner/VisitedKeys.h"

namespace korvel::scanner {

namespace {

bool EndsWithRobotsTxt(const std::string& Url) {
    constexpr std::string_view kRobots = "robots.txt";
    return Url.size() >= kRobots.size() &&
           platform::AsciiEqualFolded(Url.substr(Url.size() - kRobots.size()), kRobots);
}

// Makes a base href the page's address. A relative base is taken against
// the page first; a base that does not crack leaves the page as it was.
void Rebase(TImpl& Impl, THttpGet& Page, const std::string& Value) {
    const std::string base = ResolveLink(Page.CrackUrl, Value).Url;
    TCrackUrl cracked;
    if (!base.empty() && cracked.Crack(base, Impl.Scheduler->LocalRoot)) {
        Page.CrackUrl = cracked;
    }
}

// The page's links lead from where its fetch ended, as a browser takes
// them: a folder reached through a redirect to its slash keeps its relative
// links in the folder. The final address is visited too, so that a link to
// it fetches the page no second time.
void MoveToFinalAddress(TImpl& Impl, THttpGet& Page) {
    if (Page.FinalUrl.empty()) {
        return;
    }
    std::string finalUrl = Page.FinalUrl;
    TCrackUrl cracked;
    if (!cracked.Crack(finalUrl, Impl.Scheduler->LocalRoot)) {
        return;
    }
    const TCrackUrl& old = Page.CrackUrl;
    // Credentials written in the page's address go with it on its own server.
    if (!old.UserName.empty() && cracked.UserName.empty() &&
        platform::AsciiEqualFolded(cracked.HostName, old.HostName) && cracked.Port == old.Port) {
        const std::size_t hostStart = finalUrl.find("://") + 3;
        finalUrl.insert(hostStart,
                        old.UserName + (old.Password.empty() ? "" : ":" + old.Password) + "@");
        if (!cracked.Crack(finalUrl, Impl.Scheduler->LocalRoot)) {
            return;
        }
    }
    Page.CrackUrl = cracked;
    int found = -1;
    int insertAt = -1;
    if (!Impl.VisitedUrls.FindOrInsert(VisitedKey(finalUrl), found, insertAt, true)) {
        Impl.VisitedUrls.SetObject(insertAt, 1);
    }
}

}  // namespace

std::string TooManyLinksMessage(const std::string& PageUrl, int MaxLinksPerPage) {
    return PageUrl + ": only the first " + std::to_string(MaxLinksPerPage) +
           " links of the page are taken (the most from one page); the rest of it is dropped";
}

void InstallPageProcessor(TImpl& Impl) {
    Impl.PageProcessor = [](TImpl& impl, THttpDwnld& sender, THttpGet& page) {
        ProcessReceivedPage(impl, sender, page);
    };
}

void ProcessReceivedPage(TImpl& Impl, THttpDwnld&, THttpGet& Page) {
    THttpScan& component = Impl.Component;
    // The address it was queued with, before a redirect or base moves it.
    const std::string pageKey = VisitedKey(Page.CrackUrl.GetUrl());
    Impl.Gallery.AwaitedPages.erase(pageKey);
    Impl.FirePageReceived(Page);
    MoveToFinalAddress(Impl, Page);
    // Without a handler the head is not read, nor a meta refresh followed.
    if (component.OnMetaTag) {
        ProcessPageHead(Impl, Page);
    }
    TCrackUrl linkUrl;
    if (Impl.LogsEnabled && component.OnLog) {
        component.OnLog(component,
                        MaskUrlPasswords("page received, processing:" + Page.CrackUrl.GetUrl()));
    }
    if (EndsWithRobotsTxt(Page.CrackUrl.GetUrl())) {
        ProcessFoundLink(Impl, Page, Page.CrackUrl.GetUrl(), LinkKindNone, linkUrl, 0);
    }
    if (Impl.Gallery.Held.count(pageKey) == 0) {
        CollectPageLinks(Impl, Page, linkUrl);
        return;
    }
    // A photo page: its thumbnails name its main picture.
    std::string mainPicture;
    CollectPageLinks(Impl, Page, linkUrl, &mainPicture);
    ReleaseThumbnails(Impl, pageKey, mainPicture);
}

void ProcessPageHead(TImpl& Impl, THttpGet& Page) {
    THttpScan& component = Impl.Component;
    const TPageHead head = ReadPageHead(Page.Body);
    const std::string& url = Page.CrackUrl.GetUrl();
    if (head.Title && component.OnMetaTag) {
        component.OnMetaTag(component, url, Page.Referer, "TITLE", "TITLE", *head.Title, "", "", "",
                            "");
    }
    for (const THeadTag& tag : head.Tags) {
        if (tag.Complete && component.OnMetaTag) {
            component.OnMetaTag(component, url, Page.Referer, tag.TagType, tag.Slots[0].Name,
                                tag.Slots[0].Value, tag.Slots[1].Name, tag.Slots[1].Value,
                                tag.Slots[2].Name, tag.Slots[2].Value);
        }
        FollowMetaRefresh(Impl, Page, tag);
    }
}

void CollectPageLinks(TImpl& Impl, THttpGet& Page, TCrackUrl& LinkUrl, std::string* MainPicture) {
    THttpDwnld& scheduler = *Impl.Scheduler;
    if (scheduler.Stopped()) {
        return;
    }
    const bool sheet = !Impl.Classic && IsStyleSheetUrl(Page.CrackUrl.GetUrl());
    // Links are read in the page's encoding, as browsers read them: the
    // path goes as UTF-8, the query in the page's encoding (a style sheet's
    // in UTF-8).
    const TPageEncoding encoding = TPageEncoding::OfPage(Page.ContentType, Page.Body, sheet);
    const std::string converted = encoding.Converts() ? encoding.ToUtf8(Page.Body) : std::string{};
    const std::string_view text = encoding.Converts() ? std::string_view(converted) : Page.Body;
    const TPageAnchors anchors = sheet ? TPageAnchors{} : ReadPageAnchors(text);
    // Every new link costs a visited entry and maybe a row for the rest of
    // the search, so one page may not take memory without bound.
    int taken = 0;
    const TFoundValueSink sink = [&](const std::string& found, int kind) {
        const std::string value = sheet ? found : encoding.QueryInPageEncoding(found);
        if (kind == markBaseHref) {
            Rebase(Impl, Page, value);
        }
        if (taken >= Impl.MaxLinksPerPage) {
            Impl.ShowMessage(TooManyLinksMessage(Page.CrackUrl.GetUrl(), Impl.MaxLinksPerPage));
            return false;
        }
        const TLinkOrigin origin{&Page.CrackUrl, Page.Depth, Page.NextChain};
        TLinkMarks marks;
        marks.NextPage = kind == markHref && anchors.NextHrefs.count(found) != 0;
        // A picture that a link wraps: that link's address and type.
        const auto wrapper =
            IsPicturePlace(kind) ? anchors.WrappedBy.find(found) : anchors.WrappedBy.end();
        std::string wrapUrl;
        std::string wrapType;
        if (wrapper != anchors.WrappedBy.end()) {
            const TResolvedLink resolved =
                ResolveLink(Page.CrackUrl, encoding.QueryInPageEncoding(wrapper->second));
            wrapUrl = resolved.Url;
            wrapType = resolved.PresetType == "0" ? ClassifyLink(wrapUrl).Type : "";
        }
        if (!wrapUrl.empty() && IsPictureLinkType(wrapType)) {
            marks.FullSizeUrl = &wrapUrl;
        } else if (!wrapUrl.empty() && wrapType == "htm" &&
                   Impl.Gallery.AwaitedPages.count(VisitedKey(wrapUrl)) != 0) {
            // Its photo page is still to come: it tells what this is.
            Impl.Gallery.Held[VisitedKey(wrapUrl)].push_back(
                {value, kind, Page.CrackUrl, Page.Depth, Page.NextChain});
            return !scheduler.Stopped();
        }
        TTakenLink link;
        const bool isNew = ProcessFoundLink(Impl, origin, value, kind, LinkUrl, 0, marks, &link);
        taken += isNew ? 1 : 0;
        if (isNew && MainPicture != nullptr && MainPicture->empty() && wrapType != "htm" &&
            (kind == markPictureSrc || kind == markSrcset || kind == markLazySrc ||
             (kind == markHref && IsPictureLinkType(link.Type)))) {
            *MainPicture = link.Url;
        }
        return !scheduler.Stopped();
    };
    // A style sheet's addresses are resolved against its own address.
    if (sheet) {
        ExtractCssLinks(text, sink);
        return;
    }
    ExtractHtmlLinks(text, {Impl.Classic, Impl.LargestSrcsetOnly}, sink);
}

}  // namespace korvel::scanner
