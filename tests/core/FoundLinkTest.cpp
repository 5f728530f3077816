#include <gtest/gtest.h>

#include <string>

#include "core/FoundLink.h"

using namespace korvel::core;

TEST(FoundLinkTest, ListedWhenTheExtensionAfterTheFirstDotEqualsTheTrimmedType) {
    struct Case {
        const char* url;
        const char* type;
        bool listed;
    };
    const Case cases[] = {
        {"http://h/p/a.jpg", "jpg", true},
        {"http://h/p/a.JPG", "jpg", false},       // case counts
        {"http://h/p/a.jpeg", "jpg", false},      // the extension is jpeg
        {"http://h/p/a.b.jpg", "jpg", false},     // after the first dot: b.jp
        {"http://h/p/a.jpg?x=1", "jpg", false},   // jpg? after the dot
        {"http://h/p/a.jpeg?x=1", "jpeg", true},  // four characters: jpeg
        {"http://h/p/a.jpg", "  jpg\t", true},    // blanks around the type
        {"http://h/p/a.jpeg", "jpeg ", true},     //
        {"http://h/p/a.jpegs", "jpegs", false},   // five letters never match
        {"http://h/p/", "", true},                // blank type: empty file name
        {"http://h/p/a.", " ", true},             // blank type: dot at the end
        {"http://h/p/a.jpg", "", false},          //
        {"http://h/p/jpg", "jpg", true},          // no dot: its first four characters
        {"a.gif", "gif", true},                   // no "/" at all: the whole text
        {"http://h/p.jpg/", "jpg", false},        // a folder is no file
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesType(UrlFileName(c.url), c.type), c.listed)
            << c.url << " with type \"" << c.type << '"';
    }
}

TEST(FoundLinkTest, FileNameIsTheTextAfterTheLastSlash) {
    EXPECT_EQ(UrlFileName("http://h/p/a.jpeg?x=1"), "a.jpeg?x=1");
    EXPECT_EQ(UrlFileName("http://h/p/"), "");
    EXPECT_EQ(UrlFileName("a.jpg"), "a.jpg");
}

TEST(FoundLinkTest, ActivitySignTurnsOneStepPerLink) {
    char sign = '\0';
    std::string seen;
    for (int i = 0; i < 6; ++i) {
        sign = NextActivityChar(sign);
        seen += sign;
    }
    EXPECT_EQ(seen, "/-\\|/-");
    EXPECT_EQ(NextActivityChar('x'), '/');
}

TEST(FoundLinkTest, StatusTextShowsSignCountAndUrl) {
    EXPECT_EQ(SearchStatusText('-', 4, "http://h/a.jpg"),
              "   ( - )  4 已搜索，   正在搜索：http://h/a.jpg");
}

TEST(FoundLinkTest, UnsafeNamesAreRecognised) {
    for (const char* name : {"", ".", "..", "a/b", "..jpg/x"}) {
        EXPECT_FALSE(IsSafeFileName(name)) << '"' << name << '"';
    }
    EXPECT_FALSE(IsSafeFileName(std::string("a\0b", 3)));
    for (const char* name : {"a.jpg", "..jpg", "a.jpeg?x=1", "a..", "\\..\\x"}) {
        EXPECT_TRUE(IsSafeFileName(name)) << '"' << name << '"';
    }
}

TEST(FoundLinkTest, NumberedNameGoesBeforeTheFirstDot) {
    EXPECT_EQ(NumberedFileName("a.jpg", 2), "a(2).jpg");
    EXPECT_EQ(NumberedFileName("a.b.jpg", 3), "a(3).b.jpg");
    EXPECT_EQ(NumberedFileName("photo", 2), "photo(2)");
}
