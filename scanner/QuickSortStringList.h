#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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

    int Count() const { return static_cast<int>(count_); }
    const std::string& Strings(int Index) const { return At(Index).text; }
    void SetString(int Index, std::string S) { At(Index).text = std::move(S); }
    std::intptr_t Objects(int Index) const { return At(Index).object; }
    void SetObject(int Index, std::intptr_t Value) { At(Index).object = Value; }

    void Add(std::string S, std::intptr_t Object = 0);
    void Insert(int Index, std::string S, std::intptr_t Object = 0);
    void Delete(int Index);
    void Clear();
    void SetCapacity(std::size_t Capacity);
    std::size_t Capacity() const { return std::max(capacity_, count_); }

    // Replaces the content with the lines of Text (CR, LF or CR LF end a
    // line; a final line break adds no empty entry).
    void SetText(const std::string& Text);

private:
    struct Entry {
        std::string text;
        std::intptr_t object = 0;
    };

    // Entries live in blocks of at most kBlockSize, in list order, none
    // empty: inserting into a list of a hundred thousand visited URLs moves
    // one block, not the whole list.
    static constexpr std::size_t kBlockSize = 512;

    // Position of an entry relative to S in the list's order.
    int CompareInOrder(const std::string& Text, const std::string& S) const;
    void QuickSort(std::vector<Entry>& Entries, int L, int R) const;

    Entry& At(int Index);
    const Entry& At(int Index) const;
    // Block and offset of an index; throws std::out_of_range past the end.
    std::pair<std::size_t, std::size_t> Locate(int Index) const;
    std::size_t BlockStart(std::size_t Block) const;
    void InsertEntry(std::size_t Index, Entry Value);
    std::vector<Entry> TakeAll();
    void PutAll(std::vector<Entry> Entries);

    std::vector<std::vector<Entry>> blocks_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace korvel::scanner
