#include "scanner/PageProcessing.h"

#include "platform/AsciiText.h"
#include "scanner/FoundLinks.h"
#include "scanner/HtmlText.h"
#include "scanner/HttpGet.h"
#include "scanner/HttpScan.h"
#include "scanner/LinkExtraction.h"
#include "scanner/LinkKinds.h"
#include "scanner/LinkResolution.h"
#include "scanner/PageEncoding.h"
#include "scanner/PageHead.h"
#include "scanner/ScanImpl.h"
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
    CollectPageLinks(Impl, Page, linkUrl);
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

void CollectPageLinks(TImpl& Impl, THttpGet& Page, TCrackUrl& LinkUrl) {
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
        taken += ProcessFoundLink(Impl, Page, value, kind, LinkUrl, 0) ? 1 : 0;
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
