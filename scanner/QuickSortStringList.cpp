/*
 * Keeps strings, each with an attached integer object, in a sequence of blocks, so an insert into
 * a long list moves at most one block's entries. The order is byte-wise with ASCII letters folded
 * to upper case, reversed when Descending is set. FindOrInsert searches the last entries of the
 * blocks and then one block, and assumes the list is already in that order. Sort moves everything
 * into one vector, quicksorts it and rebuilds half-full blocks. count_ must always equal the sum
 * of the block sizes, because Locate walks the blocks on that assumption.
 */
#include "scanner/QuickSortStringList.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace korvel::scanner {

namespace {

// Only a to z fold. Bytes of 128 and above compare by their unsigned value, so they sort after all
// ASCII.
unsigned char Fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

}  // namespace

// A proper prefix comes first, so "AB" sorts before "abc". "abc" and "ABC" compare equal, so
// FindOrInsert treats them as the same entry.
int TQuickSortStringList::CompareFolded(const std::string& A, const std::string& B) {
    const std::size_t common = std::min(A.size(), B.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char a = Fold(A[i]);
        const unsigned char b = Fold(B[i]);
        if (a != b) {
            return a > b ? 1 : -1;
        }
    }
    if (A.size() == B.size()) {
        return 0;
    }
    return A.size() < B.size() ? -1 : 1;
}

int TQuickSortStringList::CompareInOrder(const std::string& Text, const std::string& S) const {
    const int result = CompareFolded(Text, S);
    return Descending ? -result : result;
}

bool TQuickSortStringList::FindOrInsert(const std::string& S, int& FoundIndex, int& InsertIndex,
                                        bool AddIfMissing) {
    FoundIndex = -1;
    InsertIndex = -1;
    // The first block whose last entry does not come before S holds S or
    // the place where S belongs; past every block, S goes at the end.
    std::size_t first = 0;
    std::size_t last = blocks_.size();
    while (first < last) {
        const std::size_t middle = (first + last) / 2;
        // This needs every block to be non-empty, since back() of an empty block is undefined;
        // Delete and RemoveEmpty drop blocks they empty.
        if (CompareInOrder(blocks_[middle].back().text, S) < 0) {
            first = middle + 1;
        } else {
            last = middle;
        }
    }
    // S comes after every entry, or the list is empty, so it goes at the end.
    if (first == blocks_.size()) {
        InsertIndex = Count();
    } else {
        const std::vector<Entry>& block = blocks_[first];
        const int offset = static_cast<int>(BlockStart(first));
        // The search uses inclusive bounds. Example: for the block ["B","D"] and S "C", mid 0 has
        // "B" before "C", so lo becomes 1. Then mid 1 has "D" after "C" with mid equal to lo,
        // giving offset+1.
        int lo = 0;
        int hi = static_cast<int>(block.size()) - 1;
        while (true) {
            const int mid = (lo + hi) / 2;
            const int order = CompareInOrder(block[mid].text, S);
            if (order == 0) {
                FoundIndex = offset + mid;
                break;
            }
            if (order < 0) {
                // The entry comes before S: S belongs in the upper half.
                if (hi > mid) {
                    lo = mid + 1;
                    continue;
                }
                // No entry after mid is left, so S goes just past it.
                InsertIndex = offset + mid + 1;
                break;
            }
            if (mid > lo) {
                hi = mid - 1;
                continue;
            }
            // No entry before mid is left, so S goes in mid's place.
            InsertIndex = offset + mid;
            break;
        }
    }
    if (FoundIndex == -1 && AddIfMissing) {
        // Inserting at the place the search found keeps the list in order.
        Insert(InsertIndex, S);
    }
    return FoundIndex != -1;
}

void TQuickSortStringList::RemoveEmpty() {
    for (auto& block : blocks_) {
        // erase_if returns how many entries it removed, which keeps count_ equal to the blocks'
        // total.
        count_ -= std::erase_if(block, [](const Entry& entry) { return entry.text.empty(); });
    }
    // An empty block left behind would break the back() call in FindOrInsert.
    std::erase_if(blocks_, [](const std::vector<Entry>& block) { return block.empty(); });
}

void TQuickSortStringList::Sort() {
    if (RemoveEmptyOnSort) {
        RemoveEmpty();
    }
    // Sorting moves every entry out of the blocks and back in; fewer than two entries need
    // neither.
    if (count_ > 1) {
        std::vector<Entry> entries = TakeAll();
        QuickSort(entries, 0, static_cast<int>(entries.size()) - 1);
        PutAll(std::move(entries));
    }
}

// Quicksort with a hole: the pivot is taken out, entries move into the free
// position from alternate ends, and the pivot goes into the last hole. The
// larger part is handled by the loop so the stack stays logarithmic.
void TQuickSortStringList::QuickSort(std::vector<Entry>& Entries, int L, int R) const {
    while (L < R) {
        // The first hole is at L: the pivot is lifted from the middle and L's entry moves into its
        // place.
        const int m = (L + R) / 2;
        Entry pivot = std::move(Entries[m]);
        Entries[m] = std::move(Entries[L]);
        const auto smaller = [&](int index) {
            return CompareFolded(Entries[index].text, pivot.text) < 0;
        };
        int i = L;
        int j = R;
        while (j > i) {
            // Ascending: entries smaller than the pivot go left; descending
            // exchanges the two tests.
            while (smaller(j) == Descending && i < j) {
                --j;
            }
            if (j > i) {
                Entries[i] = std::move(Entries[j]);
                while (smaller(i) != Descending && j > i) {
                    ++i;
                }
                if (j > i) {
                    Entries[j] = std::move(Entries[i]);
                }
            }
        }
        // i is the last hole, with one side of the pivot to its left and the other to its right.
        Entries[i] = std::move(pivot);
        // Recursing only into the shorter side keeps the stack depth logarithmic.
        if (i - L < R - i) {
            QuickSort(Entries, L, i - 1);
            L = i + 1;
        } else {
            QuickSort(Entries, i + 1, R);
            R = i - 1;
        }
    }
}

void TQuickSortStringList::Add(std::string S, std::intptr_t Object) {
    // Adds at the end without keeping order. FindOrInsert is only correct after a Sort, or when
    // every Add comes in order.
    InsertEntry(count_, Entry{std::move(S), Object});
}

void TQuickSortStringList::Insert(int Index, std::string S, std::intptr_t Object) {
    if (Index < 0 || Index > Count()) {
        throw std::out_of_range("TQuickSortStringList::Insert: index out of range");
    }
    InsertEntry(static_cast<std::size_t>(Index), Entry{std::move(S), Object});
}

void TQuickSortStringList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) {
        throw std::out_of_range("TQuickSortStringList::Delete: index out of range");
    }
    const auto [block, offset] = Locate(Index);
    blocks_[block].erase(blocks_[block].begin() + static_cast<std::ptrdiff_t>(offset));
    if (blocks_[block].empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
    }
    --count_;
}

void TQuickSortStringList::Clear() {
    blocks_.clear();
    count_ = 0;
}

void TQuickSortStringList::SetCapacity(std::size_t Capacity) {
    capacity_ = Capacity;
    // Blocks after Sort hold kBlockSize/2 entries, so this reserves enough block slots for
    // Capacity entries at that fill.
    blocks_.reserve(Capacity / (kBlockSize / 2) + 1);
}

TQuickSortStringList::Entry& TQuickSortStringList::At(int Index) {
    const auto [block, offset] = Locate(Index);
    return blocks_[block][offset];
}

const TQuickSortStringList::Entry& TQuickSortStringList::At(int Index) const {
    const auto [block, offset] = Locate(Index);
    return blocks_[block][offset];
}

std::pair<std::size_t, std::size_t> TQuickSortStringList::Locate(int Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= count_) {
        throw std::out_of_range("TQuickSortStringList: index out of range");
    }
    auto rest = static_cast<std::size_t>(Index);
    std::size_t block = 0;
    // Walks the blocks from the front, so looking up an index costs one step for each block before
    // it.
    while (rest >= blocks_[block].size()) {
        rest -= blocks_[block].size();
        ++block;
    }
    return {block, rest};
}

std::size_t TQuickSortStringList::BlockStart(std::size_t Block) const {
    std::size_t start = 0;
    for (std::size_t b = 0; b < Block; ++b) {
        start += blocks_[b].size();
    }
    return start;
}

// Inserts at Index (0 to Count); a block that grows past kBlockSize splits.
void TQuickSortStringList::InsertEntry(std::size_t Index, Entry Value) {
    if (blocks_.empty()) {
        blocks_.emplace_back().push_back(std::move(Value));
        ++count_;
        return;
    }
    std::size_t block = 0;
    std::size_t rest = Index;
    // Using > rather than >= puts an index on a block boundary at the end of the earlier block.
    // Example: with sizes [3,3], index 3 goes to the end of block 0. The last block takes whatever
    // is left, so Count appends there.
    while (block + 1 < blocks_.size() && rest > blocks_[block].size()) {
        rest -= blocks_[block].size();
        ++block;
    }
    std::vector<Entry>& target = blocks_[block];
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(rest), std::move(Value));
    ++count_;
    // A block of kBlockSize+1 entries keeps its first half and moves the rest into a new block
    // placed right after it, so the order is unchanged.
    if (target.size() > kBlockSize) {
        const auto half = static_cast<std::ptrdiff_t>(target.size() / 2);
        std::vector<Entry> upper(std::make_move_iterator(target.begin() + half),
                                 std::make_move_iterator(target.end()));
        target.erase(target.begin() + half, target.end());
        // The grown block had room for twice kBlockSize; a half that keeps
        // it (the lower one never grows again when URLs come in order) would
        // hold four times its entries.
        target.shrink_to_fit();
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
    }
}

std::vector<TQuickSortStringList::Entry> TQuickSortStringList::TakeAll() {
    std::vector<Entry> entries;
    entries.reserve(count_);
    for (auto& block : blocks_) {
        std::move(block.begin(), block.end(), std::back_inserter(entries));
    }
    // The entries were moved out, so the emptied blocks are discarded.
    Clear();
    return entries;
}

void TQuickSortStringList::PutAll(std::vector<Entry> Entries) {
    Clear();
    // Half-full blocks can each take kBlockSize/2 inserts before they split.
    const std::size_t step = kBlockSize / 2;
    for (std::size_t start = 0; start < Entries.size(); start += step) {
        const std::size_t end = std::min(Entries.size(), start + step);
        blocks_.emplace_back(
            std::make_move_iterator(Entries.begin() + static_cast<std::ptrdiff_t>(start)),
            std::make_move_iterator(Entries.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    count_ = Entries.size();
}

void TQuickSortStringList::SetText(const std::string& Text) {
    Clear();
    std::size_t start = 0;
    while (start < Text.size()) {
        // A line ends at CR, LF or CRLF, and CRLF counts as one break. LF followed by CR gives an
        // empty line between them. A final line break adds no empty last line.
        const std::size_t end = Text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(Text.substr(start));
            break;
        }
        Add(Text.substr(start, end - start));
        start = end + 1;
        if (Text[end] == '\r' && start < Text.size() && Text[start] == '\n') {
            ++start;
        }
    }
}

}  // namespace korvel::scanner
