#pragma once

#include <map>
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
    std::set<std::string> redirected;  // pages reached only through a redirect
    // Pictures whose address has no extension, with the extension of their
    // Content-Type (modern search).
    std::map<std::string, std::string> unnamed;
};

// A site built by a modern static generator, under "/": srcset with line
// breaks and w and x descriptors, lazy loading with data: placeholders,
// <picture> in <noscript>, icons, social pictures, CSS pictures in a style
// attribute, a <style> block and linked style sheets (one imported, one
// naming a folder in a picture's place), a
// commented-out picture, a double-dotted name in capitals and a folder
// reached through a redirect to its slash, with relative links, and
// pictures without an extension (a script with a query, a bare name). Every
// picture is served, with its Content-Type.
PictureSite AddModernSite(ScriptedServer& Server);

// An old hand-written site, under "/old/": upper-case tags, attributes after
// line breaks, a comment, names in both letter cases, double-dotted names,
// names with "+", spaces, brackets and parentheses, a popup call and a
// folder reached through a redirect to its slash, whose relative links
// lead from the folder and whose link back to itself is not fetched again.
PictureSite AddOldSite(ScriptedServer& Server);

}  // namespace korvel::test
