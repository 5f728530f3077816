#pragma once

#include <string_view>
#include <vector>

namespace korvel::scanner {

// One attribute of a tag, as written: its name in the page's letter case and
// its value without the quotes (empty when it has none).
struct THtmlAttribute {
    std::string_view Name;
    std::string_view Value;
    bool Quoted = false;
};

// One start or end tag: its name as written and its attributes in order.
struct THtmlTag {
    std::string_view Name;
    bool Closing = false;
    std::vector<THtmlAttribute> Attributes;
    // The whole tag as written, from its "<" to its ">": what lies between
    // two tags is the text of the page there.
    std::string_view Source;

    // The value of the first attribute of that name (ASCII case ignored);
    // empty when there is none.
    std::string_view Attribute(std::string_view LowerName) const;
};

// What a walk over a page meets. Tag is called for every tag; StyleText for
// the content of each style element; ScriptText for the content of each
// script element (whose tags in strings are then walked too).
class THtmlTagSink {
public:
    virtual ~THtmlTagSink() = default;
    // False ends the walk.
    virtual bool Tag(const THtmlTag& Tag) = 0;
    virtual void StyleText(std::string_view) {}
    virtual void ScriptText(std::string_view) {}
};

// Walks the tags of a page in one pass, as a browser reads them: a tag name
// and its attributes may be split by any white space (line breaks and tabs
// included), a quoted value runs to its closing quote, a tag that the text
// ends in before its ">" is no tag, text inside <!-- --> is no markup, and the content of style and
// script elements is raw text. Inside a script, tags written in strings are walked as well (pages
// built by document.write), but <!-- there hides nothing.
void WalkHtmlTags(std::string_view Html, THtmlTagSink& Sink);

}  // namespace korvel::scanner
