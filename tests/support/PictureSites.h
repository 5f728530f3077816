#pragma once

#include <set>
#include <string>

#include "tests/support/ScriptedServer.h"

namespace korvel::test {

// A small site routed on a scripted server, with the paths of the pictures
// a browser loads from its pages: every kind of markup a search must read.
struct PictureSite {
    std::string start;                 // the page to start from
    std::set<std::string> pictures;    // every picture, modern search
    std::set<std::string> classic;     // the pictures the classic rules find
    std::set<std::string> pages;       // pages and style sheets found (modern)
    std::set<std::string> neverFound;  // in comments and data: values
};

// A site built by a modern static generator, under "/": srcset with line
// breaks and w and x descriptors, lazy loading with data: placeholders,
// <picture> in <noscript>, icons, social pictures, CSS pictures in a style
// attribute, a <style> block and linked style sheets (one imported), a
// commented-out picture and a double-dotted name in capitals.
PictureSite AddModernSite(ScriptedServer& Server);

// An old hand-written site, under "/old/": upper-case tags, attributes after
// line breaks, a comment, names in both letter cases, double-dotted names,
// names with "+", spaces, brackets and parentheses, a popup call and a
// folder reached through a redirect to its slash.
PictureSite AddOldSite(ScriptedServer& Server);

}  // namespace korvel::test
