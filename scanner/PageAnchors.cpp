/*
 * Walks a page's tags once to find where next-page links point and which <a> wraps each picture.
 * TAnchorReader follows one open anchor at a time, gathering its href, its text between tags, its
 * img alt text and the picture addresses inside it. When the anchor ends, its href goes to
 * NextHrefs if rel, title, aria-label or text marks it next; otherwise each picture is mapped to
 * it in WrappedBy. ReadPageAnchors calls Finish after the walk, or an unclosed last anchor would
 * be lost.
 */
#include "scanner/PageAnchors.h"

#include <vector>

#include "platform/AsciiText.h"
#include "scanner/CharacterReferences.h"
#include "scanner/HtmlTags.h"
#include "scanner/LinkCollecting.h"
#include "scanner/LinkKinds.h"
#include "scanner/NextPageLinks.h"
#include "scanner/Srcset.h"

namespace korvel::scanner {

namespace {

class TAnchorReader : public THtmlTagSink {
public:
    explicit TAnchorReader(TPageAnchors& Anchors) : anchors_(Anchors) {}

    bool Tag(const THtmlTag& Tag) override {
        // Text between the last tag's end and this tag's start is the anchor's shown text; a tag
        // that starts before the last one ended adds none.
        if (open_ && textFrom_ != nullptr && Tag.Source.data() >= textFrom_) {
            text_.append(textFrom_, Tag.Source.data());
        }
        // Set on every tag, inside an anchor or not, so text before an anchor's opening never
        // counts.
        textFrom_ = Tag.Source.data() + Tag.Source.size();
        const bool anchor = platform::AsciiEqualFolded(Tag.Name, "a");
        if (anchor) {
            // An <a> inside another ends it, as browsers take it.
            End();
            if (!Tag.Closing) {
                Begin(Tag);
            }
            return true;
        }
        // Other closing tags, such as </span>, end nothing.
        if (Tag.Closing) {
            return true;
        }
        // A link tag marked next counts wherever it stands, in or out of an anchor.
        if (platform::AsciiEqualFolded(Tag.Name, "link") && IsRelNext(Tag.Attribute("rel"))) {
            const std::string href = Cleaned(Tag.Attribute("href"), markHref);
            if (!href.empty()) {
                anchors_.NextHrefs.insert(href);
            }
        }
        if (open_) {
            Inside(Tag);
        }
        return true;
    }

    // The last link of a page that ends without its </a>.
    void Finish() { End(); }

private:
    std::string Cleaned(std::string_view Value, int Kind) {
        std::string value(DecodeCharacterReferences(Value, decoded_));
        // An empty result stands for a value CleanLinkValue turned down.
        return CleanLinkValue(value, Kind) ? value : std::string{};
    }

    void Begin(const THtmlTag& Tag) {
        href_ = Cleaned(Tag.Attribute("href"), markHref);
        // An <a> without a usable href is not followed: its text and pictures are dropped.
        open_ = !href_.empty();
        next_ = IsRelNext(Tag.Attribute("rel")) || IsNextLabel(Tag.Attribute("title")) ||
                IsNextLabel(Tag.Attribute("aria-label"));
        text_.clear();
        pictures_.clear();
    }

    void Inside(const THtmlTag& Tag) {
        const bool img = platform::AsciiEqualFolded(Tag.Name, "img");
        if (img) {
            text_.append(DecodeCharacterReferences(Tag.Attribute("alt"), decoded_));
            Picture(Tag.Attribute("src"), markPictureSrc);
        }
        if (img || platform::AsciiEqualFolded(Tag.Name, "source")) {
            for (const std::string_view name : {"srcset", "data-srcset"}) {
                // The decoded set is kept in its own string, as Picture decodes into the same
                // decoded_ buffer while the candidates are still being read.
                const std::string set(DecodeCharacterReferences(Tag.Attribute(name), decoded_));
                for (const TSrcsetCandidate& candidate : ParseSrcset(set)) {
                    Picture(candidate.Url, markSrcset);
                }
            }
        }
        if (img) {
            for (const std::string_view name : {"data-src", "data-original", "data-lazy-src"}) {
                Picture(Tag.Attribute(name), markLazySrc);
            }
        }
    }

    void Picture(std::string_view Value, int Kind) {
        if (!Value.empty()) {
            std::string value = Cleaned(Value, Kind);
            if (!value.empty()) {
                pictures_.push_back(std::move(value));
            }
        }
    }

    void End() {
        if (!open_) {
            return;
        }
        open_ = false;
        // A next link's pictures are not recorded as wrapped by it.
        if (next_ || IsNextLabel(DecodeCharacterReferences(text_, decoded_))) {
            anchors_.NextHrefs.insert(href_);
            return;
        }
        for (std::string& picture : pictures_) {
            anchors_.WrappedBy.emplace(std::move(picture), href_);
        }
    }

    TPageAnchors& anchors_;
    bool open_ = false;  // inside an <a> with an href
    bool next_ = false;  // its rel, title or aria-label marks the next page
    std::string href_;
    std::string text_;
    std::vector<std::string> pictures_;
    const char* textFrom_ = nullptr;  // the end of the last tag
    // Scratch buffer that every DecodeCharacterReferences call here shares.
    std::string decoded_;
};

}  // namespace

TPageAnchors ReadPageAnchors(std::string_view Html) {
    TPageAnchors anchors;
    TAnchorReader reader(anchors);
    WalkHtmlTags(Html, reader);
    reader.Finish();
    return anchors;
}

}  // namespace korvel::scanner
