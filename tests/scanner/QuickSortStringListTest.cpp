/*
 * Tests the ordered string list used for visited keys and keywords. It covers the compare that
 * folds only ASCII letters, the lookup that reports a found or insert position and can insert,
 * sorting with or without empty entries, and integer objects that travel with their strings.
 * Contents and FromLines convert between the list and vectors. FromLines only appends, so the
 * FindOrInsert cases give their lists already in the order the search expects.
 */
#include "scanner/QuickSortStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::scanner {
namespace {

std::vector<std::string> Contents(const TQuickSortStringList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i) {
        result.push_back(list.Strings(i));
    }
    return result;
}

TQuickSortStringList FromLines(const std::vector<std::string>& lines) {
    TQuickSortStringList list;
    for (const auto& line : lines) {
        list.Add(line);
    }
    return list;
}

struct CompareCase {
    std::string a;
    std::string b;
    int expected;
};

// CompareFolded returns -1, 0 or 1. The '_' case shows that letters fold to capitals: 'a' compares
// as 65, which is below '_' at 95.
TEST(QuickSortStringListTest, CompareFoldedFoldsOnlyAsciiLetters) {
    const std::vector<CompareCase> cases = {
        {"", "", 0},
        {"abc", "ABC", 0},
        {"Http://Host/A", "http://host/a", 0},
        {"abc", "abcd", -1},
        {"abcd", "abc", 1},
        {"", "a", -1},
        {"a", "b", -1},
        {"B", "a", 1},
        // '_' (95) lies between the capitals and the small letters: folding
        // puts 'a' (as 'A', 65) before it.
        {"a", "_", -1},
        // Bytes above 127 are not folded and compare unsigned.
        {"\xE9", "\xC9", 1},
        {"x\x80", "x\x7F", 1},
        {"\xFF", "z", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(TQuickSortStringList::CompareFolded(c.a, c.b), c.expected);
    }
}

// When an entry is found, foundIndex is its position and insertIndex is -1. Otherwise foundIndex
// is -1 and insertIndex is where the entry goes, for example 2 for "d" in a, c, e.
struct FindCase {
    std::vector<std::string> list;  // already in order
    bool descending;
    std::string search;
    bool add;
    bool found;
    int foundIndex;
    int insertIndex;
    std::vector<std::string> after;
};

TEST(QuickSortStringListTest, FindOrInsertReportsPositionAndInserts) {
    const std::vector<FindCase> cases = {
        {{}, false, "s", true, false, -1, 0, {"s"}},
        {{}, false, "s", false, false, -1, 0, {}},
        {{"abc"}, false, "ABC", true, true, 0, -1, {"abc"}},
        {{"abc"}, false, "abcd", true, false, -1, 1, {"abc", "abcd"}},
        {{"a", "c", "e"}, false, "d", true, false, -1, 2, {"a", "c", "d", "e"}},
        {{"a", "c", "e"}, false, "0", false, false, -1, 0, {"a", "c", "e"}},
        {{"a", "c", "e"}, false, "z", false, false, -1, 3, {"a", "c", "e"}},
        {{"a", "c", "e", "g"}, false, "G", false, true, 3, -1, {"a", "c", "e", "g"}},
        {{"e", "c", "a"}, true, "b", true, false, -1, 2, {"e", "c", "b", "a"}},
        {{"e", "c", "a"}, true, "f", false, false, -1, 0, {"e", "c", "a"}},
        {{"e", "c", "a"}, true, "C", false, true, 1, -1, {"e", "c", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("search " + c.search + " in " + std::to_string(c.list.size()) + " entries");
        auto list = FromLines(c.list);
        list.Descending = c.descending;
        // Both outputs start at 99 so the test sees FindOrInsert overwrite them, setting -1 in the
        // one that does not apply.
        int foundIndex = 99;
        int insertIndex = 99;
        EXPECT_EQ(list.FindOrInsert(c.search, foundIndex, insertIndex, c.add), c.found);
        EXPECT_EQ(foundIndex, c.foundIndex);
        EXPECT_EQ(insertIndex, c.insertIndex);
        EXPECT_EQ(Contents(list), c.after);
        // A newly inserted entry starts with object 0.
        if (!c.found && c.add) {
            EXPECT_EQ(list.Objects(insertIndex), 0);
        }
    }
}

TEST(QuickSortStringListTest, FindOrInsertBuildsAnOrderedSetOfUniqueEntries) {
    TQuickSortStringList list;
    int found = 0;
    int insert = 0;
    for (const char* s : {"b", "a", "c", "B", "http://x/P", "http://x/p", "A"}) {
        if (!list.FindOrInsert(s, found, insert, true)) {
            list.SetObject(insert, 1);
        }
    }
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"a", "b", "c", "http://x/P"}));
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Objects(i), 1);
    }
}

struct SortCase {
    std::string name;
    std::vector<std::string> input;
    bool descending;
    bool removeEmpty;
    std::vector<std::string> expected;
};

// Unlike FindOrInsert, Sort keeps duplicates. Folding puts "A", "a2", "b", "C" in that order, and
// bytes above 127 sort after 'z' because they compare unsigned.
TEST(QuickSortStringListTest, SortOrdersFoldedAndDropsEmptyEntries) {
    const std::vector<SortCase> cases = {
        {"empty", {}, false, true, {}},
        {"one", {"x"}, false, true, {"x"}},
        {"keywords",
         {"track", "hitbox", "referer", "stat", "count"},
         false,
         true,
         {"count", "hitbox", "referer", "stat", "track"}},
        {"empty lines dropped", {"", "b", "", "a", ""}, false, true, {"a", "b"}},
        {"empty lines kept", {"b", "", "a"}, false, false, {"", "a", "b"}},
        {"only empty", {"", ""}, false, true, {}},
        {"case folded", {"b", "A", "a2", "C"}, false, true, {"A", "a2", "b", "C"}},
        {"duplicates stay", {"b", "a", "b", "a"}, false, true, {"a", "a", "b", "b"}},
        {"sorted", {"1", "2", "3", "4", "5", "6"}, false, true, {"1", "2", "3", "4", "5", "6"}},
        {"reversed", {"6", "5", "4", "3", "2", "1"}, false, true, {"1", "2", "3", "4", "5", "6"}},
        {"descending", {"b", "d", "a", "c"}, true, true, {"d", "c", "b", "a"}},
        {"high bytes", {"\xE9", "z", "\x80"}, false, true, {"z", "\x80", "\xE9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = FromLines(c.input);
        list.Descending = c.descending;
        list.RemoveEmptyOnSort = c.removeEmpty;
        list.Sort();
        EXPECT_EQ(Contents(list), c.expected);
    }
}

TEST(QuickSortStringListTest, SortMovesObjectValuesWithTheirStrings) {
    TQuickSortStringList list;
    const int count = 500;
    for (int i = 0; i < count; ++i) {
        // A scrambled order with duplicates.
        const int key = (i * 7919) % 211;
        list.Add("k" + std::to_string(1000 + key), key);
    }
    list.Sort();
    ASSERT_EQ(list.Count(), count);
    for (int i = 0; i < count; ++i) {
        // Each object must still be the key its string was built from, which proves the objects
        // moved with their strings during the sort.
        EXPECT_EQ(list.Strings(i), "k" + std::to_string(1000 + list.Objects(i)));
        if (i > 0) {
            EXPECT_LE(TQuickSortStringList::CompareFolded(list.Strings(i - 1), list.Strings(i)), 0);
        }
    }
}

// SetText replaces the old contents and splits on "\r\n", a lone "\n" or a lone "\r". "\r\n\r\n"
// yields one empty entry, the final "\n" adds none, and "" leaves zero entries. After SetCapacity,
// Capacity is at least the requested size.
TEST(QuickSortStringListTest, SetTextSplitsOnEveryLineBreak) {
    TQuickSortStringList list;
    list.Add("old");
    list.SetText("a\r\nb\nc\rd\r\n\r\ne\n");
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    list.SetCapacity(32000);
    EXPECT_GE(list.Capacity(), 32000u);
}

}  // namespace
}  // namespace korvel::scanner
