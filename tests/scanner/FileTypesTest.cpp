#include <gtest/gtest.h>

#include <string>

#include "scanner/FileTypes.h"

namespace korvel::scanner {
namespace {

struct Lookup {
    std::string ext;
    int row;
};

TEST(FileTypesTest, FindsExtensionsAtTheirRowsAndRefusesOthers) {
    const Lookup cases[] = {
        {"$$$", 1},
        {"@@@", 2},
        {"123", 3},
        {"gif", 204},
        {"jpeg", 256},
        {"jpg", 257},
        {"txt", 469},
        {"xls", 538},
        {"z", 551},
        {"zip", 552},
        {"zoo", 553},
        {"bk$", 56},
        // Today's picture types: a link to one is a file, never a page.
        {"png", 374},
        {"webp", 496},
        {"avif", 44},
        {"svg", 447},
        {"tiff", 459},
        {"htm", -1},
        {"html", -1},
        {"php", -1},
        {"asp", -1},
        {"swf", -1},
        {"js", -1},
        {"css", -1},
        {"", -1},
        {"JPG", -1},
        {"jp", -1},
        {"zzz", -1},
        {"jpg ", -1},
    };
    for (const Lookup& c : cases) {
        EXPECT_EQ(FindFileType(c.ext, 1, FileTypeCount), c.row) << "extension \"" << c.ext << "\"";
    }
}

TEST(FileTypesTest, QuotedRowsCarryTheirDescriptions) {
    const auto table = FileTypeTable();
    EXPECT_EQ(table[0].Description, "Used by OS/2 to keep track of archived files");
    EXPECT_EQ(table[2].Description, "Lotus 123 97 file");
    EXPECT_EQ(table[203].Description, "CompuServe bitmap");
    EXPECT_EQ(table[255].Description, "JPEG bitmap");
    EXPECT_EQ(table[256].Description, "JPEG bitmap");
    EXPECT_EQ(table[468].Description, "Text");
    EXPECT_EQ(table[537].Description, "Microsoft Excel worksheet");
    EXPECT_EQ(table[550].Description, "Unix Gzip");
    EXPECT_EQ(table[552].Description, "An early compressed file format");
}

// The binary search relies on strict order; every row must be reachable.
TEST(FileTypesTest, EveryRowIsOrderedDescribedAndFound) {
    const auto table = FileTypeTable();
    for (int row = 1; row <= FileTypeCount; ++row) {
        const TType& type = table[static_cast<std::size_t>(row - 1)];
        EXPECT_FALSE(type.Description.empty()) << type.Extension;
        EXPECT_TRUE(type.Extension.size() >= 1 && type.Extension.size() <= 5) << type.Extension;
        EXPECT_EQ(type.Extension.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string_view::npos);
        if (row > 1) {
            EXPECT_LT(CompareFileExtensions(table[static_cast<std::size_t>(row - 2)].Extension,
                                            type.Extension),
                      0)
                << "row " << row;
        }
        EXPECT_EQ(FindFileType(type.Extension, 1, FileTypeCount), row);
    }
}

TEST(FileTypesTest, OrderingPutsSymbolsBeforeDigitsBeforeLettersAndPrefixesFirst) {
    struct Pair {
        std::string smaller, larger;
    };
    const Pair cases[] = {{"@", "0"},     {"$", "@"},   {"9", "a"}, {"bk", "bk$"},
                          {"bk$", "bks"}, {"z", "zip"}, {"", "a"}};
    for (const Pair& c : cases) {
        EXPECT_LT(CompareFileExtensions(c.smaller, c.larger), 0) << c.smaller << " < " << c.larger;
        EXPECT_GT(CompareFileExtensions(c.larger, c.smaller), 0) << c.larger << " > " << c.smaller;
    }
    EXPECT_EQ(CompareFileExtensions("jpg", "jpg"), 0);
}

TEST(FileTypesTest, SearchStaysInsideTheGivenRows) {
    EXPECT_EQ(FindFileType("jpg", 1, 256), -1);
    EXPECT_EQ(FindFileType("jpg", 257, 257), 257);
    EXPECT_EQ(FindFileType("jpg", 300, 200), -1);
    EXPECT_EQ(FindFileType("zoo", -5, 10000), 553);  // out-of-table bounds are clamped
}

}  // namespace
}  // namespace korvel::scanner
