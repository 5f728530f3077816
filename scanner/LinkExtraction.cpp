/*
 * Walks an HTML page's tags and hands each link-like value to a sink in page order, once
 * CleanLinkValue has accepted it. WalkHtmlTags feeds TLinkFinder tags, style text and script text.
 * The finder decodes each attribute's character references, picks a link kind from the tag and
 * attribute name, and emits the value. A false from the sink clears go_, after which nothing more
 * is emitted and Tag returns false. With Classic set, only href, src and value attributes and
 * openwin calls count; otherwise srcset, lazy-load attributes, backgrounds, CSS url() and
 * social-image meta tags count too.
 */
#include "scanner/LinkExtraction.h"

#include <string>

#include "platform/AsciiText.h"
#include "scanner/CharacterReferences.h"
#include "scanner/CssUrls.h"
#include "scanner/HtmlTags.h"
#include "scanner/LinkKinds.h"
#include "scanner/Srcset.h"

namespace korvel::scanner {

namespace {

// Finds "openwin(" in Text, ASCII case ignored, from From on.
std::size_t FindPopupCall(std::string_view Text, std::size_t From) {
    // Only the seven bytes right before each "(" are checked, so "openwin (" with a space is not
    // found; in "x=openwin('a')" the "(" at 9 gives a match at 2.
    for (std::size_t at = Text.find('(', From); at != std::string_view::npos;
         at = Text.find('(', at + 1)) {
        if (at >= 7 && platform::AsciiEqualFolded(Text.substr(at - 7, 7), "openwin")) {
            return at - 7;
        }
    }
    return std::string_view::npos;
}

// True when the space-separated list Tokens holds Token (ASCII case ignored).
bool HasToken(std::string_view Tokens, std::string_view LowerToken) {
    std::size_t at = 0;
    while (at < Tokens.size()) {
        // Any HTML space splits tokens; two spaces in a row make an empty token, which matches
        // nothing.
        const std::size_t end = Tokens.find_first_of(" \t\n\r\f", at);
        const std::size_t stop = end == std::string_view::npos ? Tokens.size() : end;
        if (platform::AsciiEqualFolded(Tokens.substr(at, stop - at), LowerToken)) {
            return true;
        }
        // When stop is the end of Tokens, at passes the size and the loop ends.
        at = stop + 1;
    }
    return false;
}

// A tag whose src is shown in place as a picture: img, and input (an image
// button); frames, scripts and the like load other things.
bool IsPictureTag(const THtmlTag& Tag) {
    return platform::AsciiEqualFolded(Tag.Name, "img") ||
           platform::AsciiEqualFolded(Tag.Name, "input");
}

bool IsSocialPicture(std::string_view Name) {
    for (const std::string_view known : {"og:image", "og:image:url", "og:image:secure_url",
                                         "twitter:image", "twitter:image:src"}) {
        if (platform::AsciiEqualFolded(Name, known)) {
            return true;
        }
    }
    return false;
}

class TLinkFinder : public THtmlTagSink {
public:
    TLinkFinder(const TExtractOptions& Options, const TFoundValueSink& Sink)
        : options_(Options), sink_(Sink) {}

    bool Tag(const THtmlTag& Tag) override {
        if (Tag.Closing) {
            return go_;
        }
        // Found once per tag, because rel and as are the same for every attribute; in Classic mode
        // every href is plain.
        const int iconKind = options_.Classic ? markHref : HrefKindOf(Tag);
        for (const THtmlAttribute& attribute : Tag.Attributes) {
            Attribute(Tag, attribute.Name, DecodeCharacterReferences(attribute.Value, decoded_),
                      iconKind);
            if (!go_) {
                break;
            }
        }
        // The meta tag's content is emitted only after all its attributes, and only if no emit has
        // stopped the walk.
        if (!options_.Classic && go_ && platform::AsciiEqualFolded(Tag.Name, "meta") &&
            (IsSocialPicture(Tag.Attribute("property")) ||
             IsSocialPicture(Tag.Attribute("name")))) {
            Emit(DecodeCharacterReferences(Tag.Attribute("content"), decoded_), markMetaImage);
        }
        return go_;
    }

    void StyleText(std::string_view Css) override {
        if (!options_.Classic) {
            StyleUrls(Css);
        }
    }

    void ScriptText(std::string_view Script) override { PopupCalls(Script); }

private:
    // The kind of a tag's href: base, icon and preloaded pictures, or plain.
    int HrefKindOf(const THtmlTag& Tag) const {
        if (!platform::AsciiEqualFolded(Tag.Name, "link")) {
            return markHref;
        }
        const std::string_view rel = Tag.Attribute("rel");
        const bool icon = HasToken(rel, "icon") || HasToken(rel, "apple-touch-icon") ||
                          HasToken(rel, "apple-touch-icon-precomposed");
        const bool preload =
            HasToken(rel, "preload") && platform::AsciiEqualFolded(Tag.Attribute("as"), "image");
        // rel="preload" as="image" gives markIcon; rel="preload" as="font" gives markHref.
        return icon || preload ? markIcon : markHref;
    }

    // Value is the attribute's value with its character references decoded.
    void Attribute(const THtmlTag& Tag, std::string_view Name, std::string_view Value,
                   int HrefKind) {
        if (platform::AsciiEqualFolded(Name, "href")) {
            // A base tag's href gets its own kind, so the sink can tell it from a link.
            Emit(Value, platform::AsciiEqualFolded(Tag.Name, "base") ? markBaseHref : HrefKind);
        } else if (platform::AsciiEqualFolded(Name, "src")) {
            Emit(Value, IsPictureTag(Tag) ? markPictureSrc : markSrc);
        } else if (platform::AsciiEqualFolded(Name, "value")) {
            Emit(Value, markValue);
        } else if (options_.Classic) {
            // In Classic mode, every attribute other than href, src and value is only searched for
            // openwin calls.
            PopupCalls(Value);
        } else if (platform::AsciiEqualFolded(Name, "srcset") ||
                   platform::AsciiEqualFolded(Name, "data-srcset") ||
                   platform::AsciiEqualFolded(Name, "imagesrcset")) {
            Srcset(Value);
        } else if (platform::AsciiEqualFolded(Name, "data-src") ||
                   platform::AsciiEqualFolded(Name, "data-original") ||
                   platform::AsciiEqualFolded(Name, "data-lazy-src")) {
            Emit(Value, markLazySrc);
        } else if (platform::AsciiEqualFolded(Name, "background")) {
            Emit(Value, markPictureSrc);
        } else if (platform::AsciiEqualFolded(Name, "style")) {
            StyleUrls(Value);
        } else {
            PopupCalls(Value);
        }
    }

    void Srcset(std::string_view Value) {
        const std::vector<TSrcsetCandidate> candidates = ParseSrcset(Value);
        if (candidates.empty()) {
            return;
        }
        // Only the one candidate that LargestCandidate picks is emitted.
        if (options_.LargestSrcsetOnly) {
            Emit(LargestCandidate(candidates).Url, markSrcset);
            return;
        }
        for (const TSrcsetCandidate& candidate : candidates) {
            // Stops at the first candidate whose emit ends the walk.
            if (!Emit(candidate.Url, markSrcset)) {
                return;
            }
        }
    }

    void StyleUrls(std::string_view Css) {
        // Emit's result, go_, goes back to ForEachCssUrl with each url.
        ForEachCssUrl(Css, [this](std::string_view url) { return Emit(url, markCssUrl); });
    }

    // Popup calls in event attributes and scripts: openwin('p.htm') gives p.htm.
    // A call without its ")" ends where markup begins.
    void PopupCalls(std::string_view Text) {
        for (std::size_t at = FindPopupCall(Text, 0); at != std::string_view::npos && go_;
             at = FindPopupCall(Text, at + 8)) {
            const std::size_t close = Text.find(')', at);
            std::string_view call = Text.substr(
                at, close == std::string_view::npos ? Text.size() - at : close - at + 1);
            // For "openwin('p.htm'<br>" with no ")", the call first runs to the end of Text and is
            // then cut at "<".
            call = call.substr(0, call.find_first_of("<>"));
            Emit(call, markHref);
        }
    }

    bool Emit(std::string_view Value, int Kind) {
        // Empty values never reach CleanLinkValue; once go_ is false, nothing more reaches the
        // sink.
        if (!go_ || Value.empty()) {
            return go_;
        }
        value_.assign(Value);
        // A value CleanLinkValue refuses is dropped and leaves go_ as it was.
        if (CleanLinkValue(value_, Kind)) {
            go_ = sink_(value_, Kind);
        }
        return go_;
    }

    const TExtractOptions& options_;
    const TFoundValueSink& sink_;
    std::string value_;    // reused for every value
    std::string decoded_;  // an attribute value whose references are decoded
    bool go_ = true;
};

}  // namespace

void ExtractHtmlLinks(std::string_view Html, const TExtractOptions& Options,
                      const TFoundValueSink& Sink) {
    TLinkFinder finder(Options, Sink);
    WalkHtmlTags(Html, finder);
}

void ExtractCssLinks(std::string_view Css, const TFoundValueSink& Sink) {
    std::string value;
    ForEachCssUrl(Css, [&](std::string_view url) {
        value.assign(url);
        // A refused value returns true, so the walk goes on; for an accepted one, the sink's
        // answer decides.
        return !CleanLinkValue(value, markCssUrl) || Sink(value, markCssUrl);
    });
}

bool IsStyleSheetUrl(std::string_view Url) {
    // The query and fragment are dropped before the test: "a.CSS?v=2" counts as a style sheet,
    // "a.css.map" does not.
    const std::string_view path = Url.substr(0, Url.find_first_of("?#"));
    return path.size() >= 4 && platform::AsciiEqualFolded(path.substr(path.size() - 4), ".css");
}

}  // namespace korvel::scanner
