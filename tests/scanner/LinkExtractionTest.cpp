/*
 * Tests the scanner's link finding by feeding small HTML and CSS snippets and comparing every
 * reported value and kind, in order, with a fixed list. Most HTML tables run under both the
 * classic and the modern search, while one table keeps separate expectations for each mode.
 * Further tests cover the character-reference decoder, choosing one srcset candidate, walking
 * style sheets, stopping the walk early, text normalising, the value predicates and reading a page
 * head. The helper Extract turns the callback walk into a vector, so a test can compare the whole
 * result with one EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scanner/CharacterReferences.h"
#include "scanner/HtmlText.h"
#include "scanner/LinkCollecting.h"
#include "scanner/LinkExtraction.h"
#include "scanner/LinkKinds.h"
#include "scanner/PageHead.h"
#include "scanner/Srcset.h"

namespace korvel::scanner {
namespace {

using namespace std::string_literals;
using Found = std::vector<std::pair<std::string, int>>;

// Runs ExtractHtmlLinks and records each (value, kind) pair in the order the sink receives it;
// comparing whole vectors therefore checks order and duplicates as well as content.
Found Extract(const std::string& html, TExtractOptions options) {
    Found found;
    // The sink is called once per found value; its bool result tells the walk whether to continue.
    ExtractHtmlLinks(html, options, [&](const std::string& value, int kind) {
        found.emplace_back(value, kind);
        // Always answering true lets the walk run to the end of the text, so nothing is cut off
        // before the comparison.
        return true;
    });
    return found;
}

// One table row: the snippet, the exact pairs expected from it, and a name that only labels a
// failure message.
struct Snippet {
    const char* name;
    std::string html;
    // An empty list means the snippet must yield nothing at all, not merely no link of some kind.
    Found expected;
};

// What both the classic and the modern search find.
TEST(LinkExtractionTest, ClassicSnippetsYieldTheirValuesAndKinds) {
    // Each row is one rule of the search; event attributes and script text are searched too, so a
    // single anchor can yield two values, as the onclick row shows.
    const Snippet cases[] = {
        {"single quotes", "<a href='pic.htm'>x</a>", {{"pic.htm", markHref}}},
        {"double quotes", "<a href=\"pic.htm\">x</a>", {{"pic.htm", markHref}}},
        {"src", "<img src='a.jpg'>", {{"a.jpg", markPictureSrc}}},
        {"src double quotes", "<IMG SRC=\"Pics/A.JPG\">", {{"Pics/A.JPG", markPictureSrc}}},
        {"spaces around =", "<a href = \"p.htm\" >", {{"p.htm", markHref}}},
        {"unquoted, ended by >", "<a href=p.htm>x</a>", {{"p.htm", markHref}}},
        {"ended by a space, target after it",
         "<a href='x.htm' target='_top'>x</a>",
         {{"x.htm", markHref}}},
        {"script call gives its argument",
         "<a href='javascript:openwin(p.htm)'>x</a>",
         {{"p.htm", markHref}}},
        {"quoted script argument",
         "<a href=\"javascript:openwin('/pop/p.htm', 'w')\">x</a>",
         {{"/pop/p.htm", markHref}}},
        {"popup call in an event attribute",
         "<a href='#' onclick=\"openwin('big.htm')\">x</a>",
         {{"#", markHref}, {"big.htm", markHref}}},
        {"javascript:void(0) names nothing", "<a href=\"javascript:void(0)\">x</a>", {}},
        {"top.window", "<a href=\"javascript:top.window.close()\">x</a>", {}},
        {"option value with /",
         "<option value='/dir/p.htm'>p</option>",
         {{"/dir/p.htm", markValue}}},
        {"option value without /", "<option value='2'>two</option>", {}},
        {"base href", "<base href='http://other.org/d/'>", {{"http://other.org/d/", markBaseHref}}},
        // A tag that the text ends in is dropped, as browsers drop it.
        {"value running to the end", "<a href=x.htm", {}},
        {"quoted value running to the end",
         "<img src=a.gif><a href=\"end.htm",
         {{"a.gif", markPictureSrc}}},
        {"tag cut by the end of a script",
         "<script>w('<img src=\"s.gif');</script><img src=b.gif>",
         {{"b.gif", markPictureSrc}}},
        {"lone =", "<a href='='>x</a>", {}},
        {"frame and applet",
         "<frame src=f.htm></frame><applet code=c value=/a/x.class></applet>",
         {{"f.htm", markSrc}, {"/a/x.class", markValue}}},
        {"two anchors in a row",
         "<a href=a.htm><a href=b.htm>",
         {{"a.htm", markHref}, {"b.htm", markHref}}},
        {"no markup", "<p>plain text, href=x.htm no links</p>", {}},
        {"bytes above 127 pass",
         "<a href='\xe5\x9b\xbe.jpg'>x</a>",
         {{"\xe5\x9b\xbe.jpg", markHref}}},
        {"tags written by a script",
         "<script>document.write('<img src=\"w.gif\">');"
         "document.write('<img src=\"' + name + '.gif\">'); if (a<b) {}</script><img "
         "src=after.gif>",
         {{"w.gif", markPictureSrc}, {"after.gif", markPictureSrc}}},
        {"<!-- inside a script hides nothing",
         "<script><!--\nopenwin('s.htm');\n//--></script>",
         {{"s.htm", markHref}}},
        {"data: placeholder", "<img src=\"data:image/gif;base64,R0lGOD==\">", {}},
    };
    // Both modes must give identical output for every row here; a rule changed for only one search
    // breaks the row under the other.
    for (const bool classic : {true, false}) {
        for (const Snippet& c : cases) {
            // The second option stays false, so every srcset candidate would be reported; these
            // snippets hold no srcset.
            EXPECT_EQ(Extract(c.html, {classic, false}), c.expected)
                << (classic ? "classic, " : "modern, ") << c.name << ": " << c.html;
        }
    }
}

// The mends of the classic rules, true in both searches.
TEST(LinkExtractionTest, MendedRules) {
    // Rows for quoting, whitespace, comments, "+" and brackets in names, and character references;
    // a space, a quote or an angle bracket kept inside a value is reported percent-escaped, as
    // with "a b.jpg" giving "a%20b.jpg".
    const Snippet cases[] = {
        // A quoted value is one value; its space is sent escaped.
        {"space in a quoted value", "<a href=\"a b.jpg\">", {{"a%20b.jpg", markHref}}},
        {"comma in a quoted value", "<a href='a,b.htm'>x</a>", {{"a,b.htm", markHref}}},
        {"line breaks inside a value go",
         "<img src=\"long/\r\nname.gif\">",
         {{"long/name.gif", markPictureSrc}}},
        // An attribute after a line break or a tab is an attribute.
        {"line break before the attribute", "<IMG\nSRC=\"x.gif\">", {{"x.gif", markPictureSrc}}},
        {"tab before the attribute", "<a\thref=t.htm>", {{"t.htm", markHref}}},
        {"line break between <A and HREF=", "<A\nHREF='p.htm'>x</A>", {{"p.htm", markHref}}},
        // Text inside comments is no markup.
        {"comment", "<!-- <img src=old.gif> --><img src=new.gif>", {{"new.gif", markPictureSrc}}},
        {"conditional comment", "<!--[if IE]><img src=ie.gif><![endif]-->", {}},
        {"unclosed comment", "<img src=a.gif><!-- <img src=b.gif>", {{"a.gif", markPictureSrc}}},
        // "+" in a file name is part of it; a script expression is refused.
        {"plus in a file name", "<img src='gp_level+.gif'>", {{"gp_level+.gif", markPictureSrc}}},
        {"plus in a name", "<a href='a+b.htm'>x</a>", {{"a+b.htm", markHref}}},
        {"script expression", "<img src=\"'a'+b\">", {}},
        {"expression with spaces", "<img src=\"x + y\">", {}},
        // Parentheses and brackets in a file name are part of it.
        {"numbered name", "<img src='a(2).jpg'>", {{"a(2).jpg", markPictureSrc}}},
        {"brackets", "<a href='x[1].jpg'>x</a>", {{"x[1].jpg", markHref}}},
        {"bytes before (", "<img src='photo (1).jpg'>", {{"photo%20(1).jpg", markPictureSrc}}},
        {"name that is only an extension", "<img src='pics/.jpg'>", {}},
        {"call down to an extension", "<a href=\"show('.jpg')\">x</a>", {}},
        {"folder references stay",
         "<a href=.>a</a><a href=..>b</a>",
         {{".", markHref}, {"..", markHref}}},
        // Character references in a value are read as a browser reads them.
        {"&amp; in a query",
         "<a href=\"show.php?id=1&amp;size=2\">x</a>",
         {{"show.php?id=1&size=2", markHref}}},
        {"upper-case &AMP;",
         "<IMG SRC='pic.gif?a=1&AMP;b=2'>",
         {{"pic.gif?a=1&b=2", markPictureSrc}}},
        {"numbered space", "<img src='x&#32;y.jpg'>", {{"x%20y.jpg", markPictureSrc}}},
        {"an old name before = stays, at the end it counts",
         "<a href='p.htm?a=1&copy=2&amp'>x</a>",
         {{"p.htm?a=1&copy=2&", markHref}}},
        {"named reference of the whole table",
         "<img src=\"caf&eacute;.jpg\">",
         {{"caf\xC3\xA9.jpg", markPictureSrc}}},
        // Values as the HTML5 tokenizer reads them.
        {"the other quote inside double quotes",
         "<img src=\"O'Brien.jpg\">",
         {{"O'Brien.jpg", markPictureSrc}}},
        {"the other quote inside single quotes",
         "<img src='a\"b.jpg'>",
         {{"a%22b.jpg", markPictureSrc}}},
        {"angle brackets inside quotes",
         "<img src=\"a<b.jpg\"><img src='c>d.jpg'>",
         {{"a%3Cb.jpg", markPictureSrc}, {"c%3Ed.jpg", markPictureSrc}}},
        {"NUL becomes U+FFFD",
         "<img src=\"a\0b.jpg\">"s,
         {{"a\xEF\xBF\xBD"
           "b.jpg",
           markPictureSrc}}},
    };
    // The same two-mode loop as the classic table, so these rules must hold in both searches.
    for (const bool classic : {true, false}) {
        for (const Snippet& c : cases) {
            EXPECT_EQ(Extract(c.html, {classic, false}), c.expected)
                << (classic ? "classic, " : "modern, ") << c.name << ": " << c.html;
        }
    }
}

// Modern markup: found unless classic, when none of it is.
TEST(LinkExtractionTest, ModernSnippetsYieldTheirValuesAndKinds) {
    // Unlike Snippet, a row carries one expectation per mode, because the classic search skips
    // srcset, lazy-load, icon, meta, style and background markup.
    struct Markup {
        const char* name;
        std::string html;
        Found modern;
        // Markup that the classic search still reads, such as a plain src or a link href, stays
        // here with its classic kind; the icons row shows the same addresses reported as markHref
        // instead of markIcon.
        Found classic;
    };
    // Kinds matter as much as values: in the lazy-loading row the data: src yields nothing,
    // data-src gives markLazySrc and data-srcset gives markSrcset.
    const Markup cases[] = {
        {"srcset with line breaks and both descriptors",
         "<img src=s.jpg srcset=\"a.jpg 480w,\n   b.jpg 800w,\n c.jpg 2x\">",
         {{"s.jpg", markPictureSrc},
          {"a.jpg", markSrcset},
          {"b.jpg", markSrcset},
          {"c.jpg", markSrcset}},
         {{"s.jpg", markPictureSrc}}},
        {"srcset without descriptors",
         "<img srcset='a.jpg, b.jpg'>",
         {{"a.jpg", markSrcset}, {"b.jpg", markSrcset}},
         {}},
        {"srcset candidate with a comma",
         "<img srcset='x,1.jpg 1x, y.jpg 2x'>",
         {{"x,1.jpg", markSrcset}, {"y.jpg", markSrcset}},
         {}},
        {"srcset of a resizing service",
         "<img srcset=\"/img?u=a.jpg&amp;w=480 480w, /img?u=a.jpg&amp;w=960 960w\">",
         {{"/img?u=a.jpg&w=480", markSrcset}, {"/img?u=a.jpg&w=960", markSrcset}},
         {}},
        {"lazy loading",
         "<img src=\"data:image/gif;base64,R0lG\" data-src=l1.jpg data-srcset=\"l2.jpg 1x\">"
         "<img data-original=l3.jpg><img data-lazy-src=l4.png>",
         {{"l1.jpg", markLazySrc},
          {"l2.jpg", markSrcset},
          {"l3.jpg", markLazySrc},
          {"l4.png", markLazySrc}},
         {}},
        {"picture sources in noscript",
         "<noscript><picture><source type=image/webp srcset=\"p.webp\">"
         "<source srcset=\"p.avif 1x, p2.avif 2x\"><img src=p.png></picture></noscript>",
         {{"p.webp", markSrcset},
          {"p.avif", markSrcset},
          {"p2.avif", markSrcset},
          {"p.png", markPictureSrc}},
         {{"p.png", markPictureSrc}}},
        {"icons and preload",
         "<link rel=\"shortcut icon\" href=/favicon.ico><link rel=apple-touch-icon "
         "href=touch.png><link rel=preload as=image href=hero.webp imagesrcset=\"h1.webp 1x\">"
         "<link rel=stylesheet href=site.css><link rel=preload as=font href=f.woff2>",
         {{"/favicon.ico", markIcon},
          {"touch.png", markIcon},
          {"hero.webp", markIcon},
          {"h1.webp", markSrcset},
          {"site.css", markHref},
          {"f.woff2", markHref}},
         {{"/favicon.ico", markHref},
          {"touch.png", markHref},
          {"hero.webp", markHref},
          {"site.css", markHref},
          {"f.woff2", markHref}}},
        {"social pictures",
         "<meta property=\"og:image\" content=\"http://x.org/og.jpg\">"
         "<meta name=twitter:image content=tw.png><meta name=description content=d.jpg>",
         {{"http://x.org/og.jpg", markMetaImage}, {"tw.png", markMetaImage}},
         {}},
        {"css in a style attribute",
         "<div style=\"background: url('bg.png') no-repeat; border-image: url(b.svg)\">",
         {{"bg.png", markCssUrl}, {"b.svg", markCssUrl}},
         {}},
        {"style block",
         "<style>/* url(old.png) */ @import \"more.css\"; .a { background:url( \"a b.png\" ) }"
         " .d { background: url(data:image/png;base64,AAA=) } .b{x:url(blob:x)}</style>"
         "<img src=after.gif>",
         {{"more.css", markCssUrl}, {"a%20b.png", markCssUrl}, {"after.gif", markPictureSrc}},
         {{"after.gif", markPictureSrc}}},
        {"old background attribute",
         "<body background=\"paper.gif\">",
         {{"paper.gif", markPictureSrc}},
         {}},
    };
    for (const Markup& c : cases) {
        // Modern search with every srcset candidate reported.
        EXPECT_EQ(Extract(c.html, {false, false}), c.modern) << c.name << ": " << c.html;
        // Classic search; the label names the mode so the two runs of a row can be told apart in a
        // failure.
        EXPECT_EQ(Extract(c.html, {true, false}), c.classic) << "classic, " << c.name;
    }
}

// Each pair is raw attribute text and the text expected after decoding; invalid or out-of-range
// numbers give the replacement character, unknown names stay as written, and among names the
// longest match wins, so "&notin;" is read whole rather than as "&not" plus "in;".
TEST(LinkExtractionTest, CharacterReferences) {
    const std::pair<std::string, std::string> cases[] = {
        {"a.jpg", "a.jpg"},
        {"a&amp;b&quot;c&apos;d&lt;e&gt;f", "a&b\"c'd<e>f"},
        {"&#38;&#x26;&#X26;", "&&&"},
        {"&#xE9;&#x4E2D;&#x1F600;", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"&#0;&#xD800;&#x110000;&#99999999999;",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&Amp;&#;&#x;&;&", "&Amp;&#;&#x;&;&"},
        {"&&amp;&", "&&&"},
        // Numbers need no ";"; 128 to 159 are read as windows-1252.
        {"&#38&#x26x&#12a",
         "&&x\x0C"
         "a"},
        {"&#x80;&#150;&#x9D;", "\xE2\x82\xAC\xE2\x80\x93\xC2\x9D"},
        // Every name of the HTML5 table; the longest match wins.
        {"caf&eacute;&CounterClockwiseContourIntegral;&nbsp;x", "caf\xC3\xA9\xE2\x88\xB3\xC2\xA0x"},
        {"&notin;&not;&not &notit;", "\xE2\x88\x89\xC2\xAC\xC2\xAC &notit;"},
        // Without ";": only the old names, and not before "=" or a letter or digit.
        {"&copy.jpg &copy=2 &copyx &eacute &Abreve",
         "\xC2\xA9.jpg &copy=2 &copyx \xC3\xA9 &Abreve"},
        {"&ampx&amp=&lt;&LT", "&ampx&amp=<<"},
        {"a\0b&\0"s,
         "a\xEF\xBF\xBD"
         "b&\xEF\xBF\xBD"},
    };
    for (const auto& [value, expected] : cases) {
        // Declared inside the loop, so each case starts with an empty scratch buffer.
        std::string buffer;
        EXPECT_EQ(DecodeCharacterReferences(value, buffer), expected) << value;
    }
}

// With the second option set, only the largest srcset candidate is reported: for "480w, 1200w,
// 800w" that is b.jpg at 1200; a candidate with no descriptor loses to "2x"; on a tie of "1x" and
// "1x" the first, a.jpg, is kept.
TEST(LinkExtractionTest, LargestSrcsetCandidateOnlyWhenAsked) {
    struct Case {
        std::string srcset;
        std::string largest;
    };
    // Each srcset is wrapped in an img tag that has no src, so the chosen candidate is the only
    // value the walk can report.
    const Case cases[] = {
        {"a.jpg 480w, b.jpg 1200w, c.jpg 800w", "b.jpg"},
        {"a.jpg, b.jpg 2x, c.jpg 1.5x", "b.jpg"},
        {"a.jpg 1x, b.jpg 1x", "a.jpg"},
        {"only.jpg", "only.jpg"},
    };
    for (const Case& c : cases) {
        const std::string html = "<img srcset=\"" + c.srcset + "\">";
        // Exactly one pair is expected, so a walk that also reported the other candidates would
        // fail here.
        EXPECT_EQ(Extract(html, {false, true}), (Found{{c.largest, markSrcset}})) << c.srcset;
        // With the option off, the walk reports as many values as ParseSrcset finds candidates,
        // three for the first row, so the option alone causes the narrowing.
        EXPECT_EQ(Extract(html, {false, false}).size(), ParseSrcset(c.srcset).size());
    }
}

// Every address that reaches ExtractCssLinks is reported as markCssUrl: @import with url() or a
// bare string, url() in any letter case, and the strings and url() entries of image-set in either
// spelling; comments, url text inside a content string and strings inside linear-gradient give
// nothing.
TEST(LinkExtractionTest, StyleSheetsYieldTheirAddresses) {
    Found found;
    ExtractCssLinks(
        "@import url(base.css);\n@IMPORT 'print.css' print;\n"
        "body { background: URL(../img/bg.jpg) }\n"
        "/* .x { background: url(gone.png) } */\n"
        ".y::after { content: \"url(not-a-link.png)\" }\n"
        ".z { background-image: url(\"icons/z.svg#part\") }\n"
        ".h { background-image: image-set(\"h1.avif\" type(\"image/avif\") 1x, url(h2.jpg) 2x);\n"
        "  background: -webkit-image-set('w1.png' 1x, 'w2.png' 2x), "
        "linear-gradient(\"not-a-link.png\") }",
        [&](const std::string& value, int kind) {
            found.emplace_back(value, kind);
            return true;
        });
    // The "#part" fragment is kept, and order follows the text from top to bottom.
    EXPECT_EQ(found, (Found{{"base.css", markCssUrl},
                            {"print.css", markCssUrl},
                            {"../img/bg.jpg", markCssUrl},
                            {"icons/z.svg#part", markCssUrl},
                            {"h1.avif", markCssUrl},
                            {"h2.jpg", markCssUrl},
                            {"w1.png", markCssUrl},
                            {"w2.png", markCssUrl}}));
    // The extension check ignores case and a query string, and a folder address whose path merely
    // contains "css" is not a style sheet.
    EXPECT_TRUE(IsStyleSheetUrl("http://x.org/a/site.CSS"));
    EXPECT_TRUE(IsStyleSheetUrl("http://x.org/site.css?v=3"));
    EXPECT_FALSE(IsStyleSheetUrl("http://x.org/css/"));
}

// The markup holds at least two values, so a walk that kept going after a false answer would make
// more calls than the two counted here.
TEST(LinkExtractionTest, WalkEndsWhenTheSinkSaysSo) {
    int calls = 0;
    // The sink returns true on its first call (1 < 2) and false on its second (2 < 2), so a count
    // of exactly two proves the walk ends at the first false.
    ExtractHtmlLinks("<img src=a.gif><img src=b.gif srcset='c.gif, d.gif'>", {},
                     [&](const std::string&, int) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
}

// NormalizeHtmlText takes the text, a flag to strip quotes and a flag to turn line breaks into
// spaces.
TEST(LinkExtractionTest, NormalisingDropsControlsAndSpacesAroundEquals) {
    struct Case {
        std::string in;
        bool stripQuotes, newlineToSpace;
        std::string out;
    };
    // Spaces around "=" always go, as "x= y" becoming "x=y" shows; runs of spaces shrink to one;
    // tab, CR and LF are dropped unless the second flag turns a newline into a space; a single
    // leading space is kept.
    const Case cases[] = {
        {"href = \"x.htm\" >", true, false, "href=x.htm >"},
        {"a\tb\r\nc", true, false, "abc"},
        {"a\nb", false, true, "a b"},
        {"a  b", false, false, "a b"},
        {"say \"hi\", 'you'", false, false, "say \"hi\", 'you'"},
        {"x= y", false, false, "x=y"},
        {" a", false, false, " a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeHtmlText(c.in, c.stripQuotes, c.newlineToSpace), c.out) << c.in;
    }
}

// IsScriptCall accepts a javascript: prefix in any letter case or a call with parentheses, but a
// parenthesis or bracket inside a file name, even at its start as in "(1).jpg", is not a call.
TEST(LinkExtractionTest, ValueChecks) {
    for (const char* call :
         {"javascript:openwin(p.htm)", "openwin('p.htm');", "show()", "JavaScript:x"}) {
        EXPECT_TRUE(IsScriptCall(call)) << call;
    }
    for (const char* name : {"a(2).jpg", "x[1].jpg", "(1).jpg", "p.htm"}) {
        EXPECT_FALSE(IsScriptCall(name)) << name;
    }
    // A "+" at either end, a "+" with spaces or a quote beside it, a quote at either end of the
    // value, or an escaped quote all mark a script expression.
    for (const char* expression : {"'a'+b", "+x.gif", "x.gif+", "a +b", "\"q.gif", "q.gif'",
                                   "a\"+b", "a+'b'.jpg", "\\\"x.gif"}) {
        EXPECT_TRUE(IsScriptExpression(expression)) << expression;
    }
    // A quote inside a name, away from a "+", is part of the name.
    for (const char* name : {"gp_level+.gif", "O'Brien.jpg", "a\"b.jpg"}) {
        EXPECT_FALSE(IsScriptExpression(name)) << name;
    }
    // A path value must start with "/" and hold no ";" or space, the rule that decides whether an
    // option value is reported at all.
    EXPECT_TRUE(IsPathValue("/d/p.htm"));
    EXPECT_FALSE(IsPathValue("p.htm"));
    EXPECT_FALSE(IsPathValue("/a;b"));
    EXPECT_FALSE(IsPathValue("/a b"));
}

TEST(LinkExtractionTest, HeadYieldsTitleAndTags) {
    // The head is read from "<Head>" to "</head>" regardless of case; the <b> element and the
    // anchor in the body add no tags, leaving three meta tags and one link.
    const TPageHead head = ReadPageHead(
        "<HTML><Head><Title>My\nPictures</Title>"
        "<meta http-equiv=\"refresh\" content=\"0; URL=next.htm\">"
        "<meta name=a content=b scheme=c lang=d>"
        "<meta name=\"x\" content=\"y\" >"
        "<link rel=\"icon\" />"
        "<b>bold</b></head><body><a href=x.htm></body>");
    ASSERT_TRUE(head.Title.has_value());
    // The line break inside the title is turned into a space.
    EXPECT_EQ(*head.Title, "My Pictures");
    // Each tag keeps three name-value slots, with names upper-cased.
    ASSERT_EQ(head.Tags.size(), 4u);

    const THeadTag& refresh = head.Tags[0];
    EXPECT_TRUE(refresh.Complete);
    EXPECT_EQ(refresh.TagType, "META");
    EXPECT_EQ(refresh.Slots[0].Name, "HTTP-EQUIV");
    EXPECT_EQ(refresh.Slots[0].Value, "refresh");
    EXPECT_EQ(refresh.Slots[1].Name, "CONTENT");
    // The expected value fixes how the parse handles the "=" inside the quoted content: it is
    // dropped, giving "URLnext.htm".
    EXPECT_EQ(refresh.Slots[1].Value, "0; URLnext.htm");
    // A tag with only two attributes leaves its third slot with an empty name and value.
    EXPECT_EQ(refresh.Slots[2].Name, "");
    EXPECT_EQ(refresh.Slots[2].Value, "");

    // Four attributes: the parse stops, the first three slots stand.
    const THeadTag& four = head.Tags[1];
    // With four attributes the parse gives up on the tag, but the first three slots are already
    // filled and are kept.
    EXPECT_FALSE(four.Complete);
    EXPECT_EQ(four.Slots[0].Name, "NAME");
    EXPECT_EQ(four.Slots[0].Value, "A");  // unquoted values are upper-cased
    EXPECT_EQ(four.Slots[2].Name, "SCHEME");
    EXPECT_EQ(four.Slots[2].Value, "C");

    EXPECT_FALSE(head.Tags[2].Complete);  // a space before ">"
    // Even an incomplete tag keeps the slots it read; this quoted value keeps its lower case,
    // unlike the unquoted "A" above.
    EXPECT_EQ(head.Tags[2].Slots[1].Value, "y");
    EXPECT_FALSE(head.Tags[3].Complete);  // last attribute without value
    EXPECT_EQ(head.Tags[3].TagType, "LINK");
}

TEST(LinkExtractionTest, HeadNeedsBothPlainHeadTags) {
    // Both head tags must be bare: "<head lang=en>" makes ReadPageHead return no title and no
    // tags.
    EXPECT_TRUE(ReadPageHead("<head lang=en><title>t</title></head>").Tags.empty());
    EXPECT_FALSE(ReadPageHead("<head lang=en><title>t</title></head>").Title.has_value());
    // Without "</head>" even a complete title is not reported.
    EXPECT_FALSE(ReadPageHead("<head><title>t</title>").Title.has_value());
    EXPECT_FALSE(ReadPageHead("<head><meta a=b></head>").Title.has_value());
    // A head with no title element still reports its tags, so the title and the tag list are found
    // separately.
    EXPECT_EQ(ReadPageHead("<head><meta a=b></head>").Tags.size(), 1u);
}

}  // namespace
}  // namespace korvel::scanner
