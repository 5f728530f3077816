#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scanner/HtmlText.h"
#include "scanner/LinkCollecting.h"
#include "scanner/LinkMarking.h"
#include "scanner/PageHead.h"

namespace korvel::scanner {
namespace {

using Found = std::vector<std::pair<std::string, int>>;

// The link-scan road of a page body: normalise, mark, repair, collect.
Found Extract(const std::string& html) {
    std::string text = NormalizeHtmlText(html, true, false);
    Found found;
    if (!MarkLinkPatterns(text)) {
        return found;
    }
    RepairAreaMarkers(text);
    CollectMarkedValues(text, [&](const std::string& value, int kind) {
        found.emplace_back(value, kind);
        return true;
    });
    return found;
}

struct Snippet {
    const char* name;
    std::string html;
    Found expected;
};

TEST(LinkExtractionTest, SnippetsYieldTheirValuesAndKinds) {
    const Snippet cases[] = {
        {"single quotes", "<a href='pic.htm'>x</a>", {{"pic.htm", markHref}}},
        {"double quotes", "<a href=\"pic.htm\">x</a>", {{"pic.htm", markHref}}},
        {"src", "<img src='a.jpg'>", {{"a.jpg", markSrc}}},
        {"src double quotes", "<IMG SRC=\"Pics/A.JPG\">", {{"Pics/A.JPG", markSrc}}},
        {"spaces around =", "<a href = \"p.htm\" >", {{"p.htm", markHref}}},
        {"unquoted, ended by >", "<a href=p.htm>x</a>", {{"p.htm", markHref}}},
        {"ended by a space, target after it",
         "<a href='x.htm' target='_top'>x</a>",
         {{"x.htm", markHref}}},
        {"line break between <A and HREF=", "<A\nHREF='p.htm'>x</A>", {}},
        {"script call gives its argument",
         "<a href='javascript:openwin(p.htm)'>x</a>",
         {{"p.htm", markHref}}},
        {"top.window", "<a href=\"javascript:top.window.close()\">x</a>", {}},
        {"plus", "<a href='a+b.htm'>x</a>", {}},
        {"bracket", "<a href='a[1].htm'>x</a>", {}},
        {"option value with /",
         "<option value='/dir/p.htm'>p</option>",
         {{"/dir/p.htm", markValue}}},
        {"option value without /", "<option value='2'>two</option>", {}},
        {"base href", "<base href='http://other.org/d/'>", {{"http://other.org/d/", markBaseHref}}},
        {"comma cuts the value", "<a href='a,b.htm'>x</a>", {{"a", markHref}}},
        {"value running to the end", "<a href=x.htm", {}},
        {"lone =", "<a href='='>x</a>", {}},
        {"frame and applet areas",
         "<frame src=f.htm></frame><applet code=c value=/a/x.class></applet>",
         {{"f.htm", markSrc}, {"/a/x.class", markValue}}},
        {"two anchors in a row",
         "<a href=a.htm><a href=b.htm>",
         {{"a.htm", markHref}, {"b.htm", markHref}}},
        {"no markers", "<p>plain text, no links</p>", {}},
        {"bytes above 127 pass",
         "<a href='\xe5\x9b\xbe.jpg'>x</a>",
         {{"\xe5\x9b\xbe.jpg", markHref}}},
    };
    for (const Snippet& c : cases) {
        EXPECT_EQ(Extract(c.html), c.expected) << c.name << ": " << c.html;
    }
}

TEST(LinkExtractionTest, NormalisingDropsControlsAndSpacesAroundEquals) {
    struct Case {
        std::string in;
        bool stripQuotes, newlineToSpace;
        std::string out;
    };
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

TEST(LinkExtractionTest, MarkersReplaceTheLastCharacterOfEachPattern) {
    std::string text = "<a href=x.htm>y</a><applet code=c>";
    ASSERT_TRUE(MarkLinkPatterns(text));
    EXPECT_EQ(text, std::string("<\x0e href\x04x.htm>y</a\x10<\x0epple\x0e code=c>"));
    // "<APPLET" marks its own last letter too; the repair closes the first area.
    std::string applet = "<applet>";
    ASSERT_TRUE(MarkLinkPatterns(applet));
    EXPECT_EQ(applet, std::string("<\x0epple\x0e>"));
    RepairAreaMarkers(applet);
    EXPECT_EQ(applet, std::string("<\x0eppl\x10\x0e>"));
    std::string none = "nothing to see";
    EXPECT_FALSE(MarkLinkPatterns(none));
}

TEST(LinkExtractionTest, ValueChecks) {
    EXPECT_TRUE(IsPlainLinkValue("a/b.htm?x=1"));
    for (const char* bad : {"a(b", "a)b", "a+b", "a[b", "a]b"}) {
        EXPECT_FALSE(IsPlainLinkValue(bad)) << bad;
    }
    EXPECT_TRUE(IsPathValue("/d/p.htm"));
    EXPECT_FALSE(IsPathValue("p.htm"));
    EXPECT_FALSE(IsPathValue("/a;b"));
    EXPECT_FALSE(IsPathValue("/a b"));
}

TEST(LinkExtractionTest, HeadYieldsTitleAndTags) {
    const TPageHead head = ReadPageHead(
        "<HTML><Head><Title>My\nPictures</Title>"
        "<meta http-equiv=\"refresh\" content=\"0; URL=next.htm\">"
        "<meta name=a content=b scheme=c lang=d>"
        "<meta name=\"x\" content=\"y\" >"
        "<link rel=\"icon\" />"
        "<b>bold</b></head><body><a href=x.htm></body>");
    ASSERT_TRUE(head.Title.has_value());
    EXPECT_EQ(*head.Title, "My Pictures");
    ASSERT_EQ(head.Tags.size(), 4u);

    const THeadTag& refresh = head.Tags[0];
    EXPECT_TRUE(refresh.Complete);
    EXPECT_EQ(refresh.TagType, "META");
    EXPECT_EQ(refresh.Slots[0].Name, "HTTP-EQUIV");
    EXPECT_EQ(refresh.Slots[0].Value, "refresh");
    EXPECT_EQ(refresh.Slots[1].Name, "CONTENT");
    EXPECT_EQ(refresh.Slots[1].Value, "0; URLnext.htm");
    EXPECT_EQ(refresh.Slots[2].Name, "");
    EXPECT_EQ(refresh.Slots[2].Value, "");

    // Four attributes: the parse stops, the first three slots stand.
    const THeadTag& four = head.Tags[1];
    EXPECT_FALSE(four.Complete);
    EXPECT_EQ(four.Slots[0].Name, "NAME");
    EXPECT_EQ(four.Slots[0].Value, "A");  // unquoted values are upper-cased
    EXPECT_EQ(four.Slots[2].Name, "SCHEME");
    EXPECT_EQ(four.Slots[2].Value, "C");

    EXPECT_FALSE(head.Tags[2].Complete);  // a space before ">"
    EXPECT_EQ(head.Tags[2].Slots[1].Value, "y");
    EXPECT_FALSE(head.Tags[3].Complete);  // last attribute without value
    EXPECT_EQ(head.Tags[3].TagType, "LINK");
}

TEST(LinkExtractionTest, HeadNeedsBothPlainHeadTags) {
    EXPECT_TRUE(ReadPageHead("<head lang=en><title>t</title></head>").Tags.empty());
    EXPECT_FALSE(ReadPageHead("<head lang=en><title>t</title></head>").Title.has_value());
    EXPECT_FALSE(ReadPageHead("<head><title>t</title>").Title.has_value());
    EXPECT_FALSE(ReadPageHead("<head><meta a=b></head>").Title.has_value());
    EXPECT_EQ(ReadPageHead("<head><meta a=b></head>").Tags.size(), 1u);
}

}  // namespace
}  // namespace korvel::scanner
