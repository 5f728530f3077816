#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::scanner {

// One attribute of a head tag: the name upper-cased; the value as written
// inside double quotes, upper-cased outside them, without its "=".
struct THeadAttribute {
    std::string Name;
    std::string Value;
};

// A head tag with a four-letter name (META, LINK, BASE, ...) as parsed.
struct THeadTag {
    std::string TagType;                    // first four characters, upper-cased
    std::array<THeadAttribute, 3> Slots{};  // the first three attributes
    // The whole tag was read and its last attribute has a value: only then
    // is the tag reported. The refresh rule looks at the slots either way.
    bool Complete = false;
};

// What the head section of a page holds.
struct TPageHead {
    std::optional<std::string> Title;  // text between <TITLE> and </TITLE>
    std::vector<THeadTag> Tags;        // four-letter tags in page order
};

// Reads the head between "<HEAD>" and "</HEAD>" (any letter case, no
// attributes on the head tag). A page without both yields nothing.
TPageHead ReadPageHead(std::string_view Body);

// Parses the attributes of one tag (the text between "<" and ">", as written
// and upper-cased) from the character after NameEnd (1-based) on. The parse
// stops at a fourth attribute, leaving the tag incomplete.
THeadTag ParseHeadTag(int NameEnd, std::string_view Tag, std::string_view TagU);

}  // namespace korvel::scanner
