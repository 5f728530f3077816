#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::scanner {

// The scanner's ordered string list: visited URLs and hosts, the keyword
// lists and the type filter. Entries carry an integer object value (0 when
// unset). The list keeps no order of its own: FindOrInsert and Sort keep it
// in CompareFolded order, so two strings that differ only in ASCII letter
// case are the same entry.
class TQuickSortStringList {
public:
    // False: ascending CompareFolded order; true: the reverse, for both
    // Sort and FindOrInsert.
    bool Descending = false;
    // Sort first deletes every empty string.
    bool RemoveEmptyOnSort = true;

    // Negative, 0 or positive as A sorts before, with or after B; a to z
    // are folded to capitals, every other byte compares as unsigned.
    static int CompareFolded(const std::string& A, const std::string& B);

    // Binary search for S. True when found: FoundIndex is its index and
    // InsertIndex -1. Otherwise FoundIndex is -1, InsertIndex is where S
    // belongs, and with AddIfMissing S is inserted there (object value 0).
    bool FindOrInsert(const std::string& S, int& FoundIndex, int& InsertIndex, bool AddIfMissing);

    void RemoveEmpty();
    void Sort();

    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& Strings(int Index) const { return entries_.at(Index).text; }
    void SetString(int Index, std::string S) { entries_.at(Index).text = std::move(S); }
    std::intptr_t Objects(int Index) const { return entries_.at(Index).object; }
    void SetObject(int Index, std::intptr_t Value) { entries_.at(Index).object = Value; }

    void Add(std::string S, std::intptr_t Object = 0);
    void Insert(int Index, std::string S, std::intptr_t Object = 0);
    void Delete(int Index);
    void Clear() { entries_.clear(); }
    void SetCapacity(std::size_t Capacity) { entries_.reserve(Capacity); }
    std::size_t Capacity() const { return entries_.capacity(); }

    // Replaces the content with the lines of Text (CR, LF or CR LF end a
    // line; a final line break adds no empty entry).
    void SetText(const std::string& Text);

private:
    struct Entry {
        std::string text;
        std::intptr_t object = 0;
    };

    // Position of an entry relative to S in the list's order.
    int CompareInOrder(const std::string& Text, const std::string& S) const;
    void QuickSort(int L, int R);

    std::vector<Entry> entries_;
};

}  // namespace korvel::scanner
