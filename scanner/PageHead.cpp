/*
 * Splits the head section of a page into a title and the tags whose names have four letters, with
 * up to three attributes each, for the meta-tag handler. ReadPageHead finds the head by searching
 * for its markers in an upper-cased copy of the page, then normalizes the head's text. It then
 * cuts that text at "<" and ">" and passes each qualifying tag, both as written and upper-cased,
 * to ParseHeadTag.
 */
#include "scanner/PageHead.h"

#include "scanner/HtmlText.h"

namespace korvel::scanner {

namespace {

// Text between two markers of the upper-cased twin, or nothing when either
// is missing.
std::optional<std::string> Between(std::string_view Text, std::string_view Upper,
                                   std::string_view Open, std::string_view Close) {
    // Both markers are searched in Upper, but the positions are used on Text, which relies on the
    // two having the same length.
    const std::size_t open = Upper.find(Open);
    const std::size_t close = Upper.find(Close);
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t from = open + Open.size();
    // A closing marker before the opening one leaves nothing between them.
    return std::string(close > from ? Text.substr(from, close - from) : std::string_view{});
}

}  // namespace

THeadTag ParseHeadTag(int NameEnd, std::string_view Tag, std::string_view TagU) {
    THeadTag parsed;
    parsed.TagType = std::string(TagU.substr(0, 4));
    std::size_t slot = 0;
    bool inValue = false;
    bool inQuotes = false;
    // A space outside quotes ends an attribute only once its value has started. Spaces before "="
    // are dropped, so NAME =x reads as the name NAME with the value X.
    for (std::size_t i = static_cast<std::size_t>(NameEnd); i < Tag.size(); ++i) {
        const char c = Tag[i];
        if (c == '=') {
            inValue = true;  // never kept, even inside quotes
            continue;
        }
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == ' ' && !inQuotes) {
            if (!inValue) {
                continue;
            }
            // Slots holds three attributes; a fourth returns the tag with Complete still false.
            if (slot == parsed.Slots.size() - 1) {
                return parsed;  // a fourth attribute: the tag is not reported
            }
            ++slot;
            inValue = false;
            parsed.Slots[slot] = {};
            continue;
        }
        THeadAttribute& attribute = parsed.Slots[slot];
        if (!inValue) {
            attribute.Name.push_back(TagU[i]);
        } else {
            attribute.Value.push_back(inQuotes ? c : TagU[i]);
        }
    }
    // Complete is set only when the tag ends inside a value. Example: META NAME="a" HTTP-EQUIV
    // ends on a name with no value, so the tag is not reported.
    parsed.Complete = inValue;
    return parsed;
}

TPageHead ReadPageHead(std::string_view Body) {
    TPageHead head;
    const std::string bodyU = AsciiUpper(Body);
    const std::optional<std::string> section = Between(Body, bodyU, "<HEAD>", "</HEAD>");
    if (!section) {
        return head;
    }
    const std::string headN = NormalizeHtmlText(*section, false, true);
    const std::string headU = AsciiUpper(headN);
    head.Title = Between(headN, headU, "<TITLE>", "</TITLE>");

    std::string tag;
    std::string tagU;
    for (std::size_t i = 0; i < headN.size(); ++i) {
        const char c = headN[i];
        if (c == '<') {
            tag.clear();
            tagU.clear();
        } else if (c == '>') {
            // Only tags with a four-letter name followed by a space.
            if (tagU.size() > 5 && tagU[4] == ' ') {
                head.Tags.push_back(ParseHeadTag(5, tag, tagU));
            }
            tag.clear();
            tagU.clear();
        } else {
            tag.push_back(c);
            tagU.push_back(headU[i]);
        }
    }
    return head;
}

}  // namespace korvel::scanner
