#include <gtest/gtest.h>

#include <string>

#include "core/rows/FoundLink.h"

using namespace korvel::core;

TEST(FoundLinkTest, ListedWhenTheExtensionAfterTheLastDotIsAChosenTypeInAnyCase) {
    struct Case {
        const char* url;
        const char* type;
        bool listed;
    };
    const Case cases[] = {
        {"http://h/p/a.jpg", "jpg", true},
        {"http://h/p/a.JPG", "jpg", true},                // any letter case
        {"http://h/p/IMG_0001.JPG", "JPG", true},         //
        {"http://h/p/a.jpeg", "jpg", false},              // the extension is jpeg
        {"http://h/p/a.b.jpg", "jpg", true},              // after the last dot
        {"http://h/p/aqua_coeffs.txt.gif", "gif", true},  //
        {"http://h/p/photo.2024.jpg", "jpg", true},       //
        {"http://h/p/a.jpg.txt", "jpg", false},           //
        {"http://h/p/a.jpg?x=1", "jpg", false},           // jpg? after the dot
        {"http://h/p/a.jpeg?x=1", "jpeg", true},          // four characters: jpeg
        {"http://h/p/a.jpg", "  jpg\t", true},            // blanks around the type
        {"http://h/p/a.jpeg", "jpeg ", true},             //
        {"http://h/p/", "jpg", false},                    // a folder is no file
        {"http://h/p/jpg", "jpg", false},                 // no dot: no extension
        {"a.gif", "gif", true},                           // no "/" at all: the whole text
        {"http://h/p.jpg/", "jpg", false},                //
        {"http://h/p/a.png", "jpg,png", true},            // a list
        {"http://h/p/a.gif", "jpg, png", false},          //
        {"http://h/p/a.PNG", "jpg , PNG", true},          //
        {"http://h/p/a.webp", "all pictures", true},      // every picture type
        {"http://h/p/a.svg", "All Pictures", true},       //
        {"http://h/p/a.tiff", "all", true},               //
        {"http://h/p/a.zip", "all pictures", false},      // no picture
        {"http://h/p/a.zip", "all pictures,zip", true},   //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesType(UrlFileName(c.url), TypeChoice(c.type)), c.listed)
            << c.url << " with type \"" << c.type << '"';
    }
}

TEST(FoundLinkTest, AnUnknownOrMissingTypeIsNamed) {
    struct Case {
        const char* type;
        const char* problem;  // a part of the message, "" for none
    };
    const Case cases[] = {
        {"jpg", ""},
        {"JPG", ""},
        {"jpg,png,webp,avif,svg", ""},
        {"js", ""},  // the window's list has it
        {"all pictures", ""},
        {"xyz", "unknown file type \"xyz\""},
        {"jpg,pgn", "unknown file type \"pgn\""},
        {"jpegs", "unknown file type \"jpegs\""},  // five letters never match
        {".jpg", "unknown file type \".jpg\""},
        {"", "no file type given"},
        {" , ", "no file type given"},
    };
    for (const auto& c : cases) {
        const std::string problem = TypeChoice(c.type).Problem();
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << c.type;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.type << ": " << problem;
        }
    }
}

TEST(FoundLinkTest, AddressesThatMayNamePicturesWithoutSayingSo) {
    struct Case {
        const char* url;
        bool asked;
    };
    const Case cases[] = {
        {"http://h/image.php?id=7", true}, {"http://h/media/abc123", true},
        {"http://h/pic.ASPX", true},       {"http://h/a.jpg?v=2", true},
        {"http://h/a.jpg", false},         {"http://h/a.js", false},
        {"http://h/style.css", false},     {"http://h/media/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayBeUnnamedPicture(c.url), c.asked) << c.url;
    }
    EXPECT_EQ(UnnamedPictureFileName("abc123", "jpg"), "abc123.jpg");
    EXPECT_EQ(UnnamedPictureFileName("image.php?id=7", "png"), "image.php?id=7.png");
    EXPECT_EQ(UnnamedPictureFileName("a.JPG?v=2", "jpg"), "a.JPG?v=2");
    EXPECT_EQ(PictureExtensionOfContentType("image/jpeg"), "jpg");
    EXPECT_EQ(PictureExtensionOfContentType(" Image/SVG+xml; charset=utf-8"), "svg");
    EXPECT_EQ(PictureExtensionOfContentType("text/html"), "");
    EXPECT_EQ(PictureExtensionOfContentType(""), "");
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
