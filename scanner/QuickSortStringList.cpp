#include "scanner/QuickSortStringList.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace korvel::scanner {

namespace {

unsigned char Fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

}  // namespace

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
    if (entries_.empty()) {
        InsertIndex = 0;
    } else {
        int lo = 0;
        int hi = Count() - 1;
        while (true) {
            const int mid = (lo + hi) / 2;
            const int order = CompareInOrder(entries_[mid].text, S);
            if (order == 0) {
                FoundIndex = mid;
                break;
            }
            if (order < 0) {
                // The entry comes before S: S belongs in the upper half.
                if (hi > mid) {
                    lo = mid + 1;
                    continue;
                }
                InsertIndex = mid + 1;
                break;
            }
            if (mid > lo) {
                hi = mid - 1;
                continue;
            }
            InsertIndex = mid;
            break;
        }
    }
    if (FoundIndex == -1 && AddIfMissing) {
        Insert(InsertIndex, S);
    }
    return FoundIndex != -1;
}

void TQuickSortStringList::RemoveEmpty() {
    std::erase_if(entries_, [](const Entry& entry) { return entry.text.empty(); });
}

void TQuickSortStringList::Sort() {
    if (RemoveEmptyOnSort) {
        RemoveEmpty();
    }
    if (entries_.size() > 1) {
        QuickSort(0, Count() - 1);
    }
}

// Quicksort with a hole: the pivot is taken out, entries move into the free
// position from alternate ends, and the pivot goes into the last hole. The
// larger part is handled by the loop so the stack stays logarithmic.
void TQuickSortStringList::QuickSort(int L, int R) {
    while (L < R) {
        const int m = (L + R) / 2;
        Entry pivot = std::move(entries_[m]);
        entries_[m] = std::move(entries_[L]);
        const auto smaller = [&](int index) {
            return CompareFolded(entries_[index].text, pivot.text) < 0;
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
                entries_[i] = std::move(entries_[j]);
                while (smaller(i) != Descending && j > i) {
                    ++i;
                }
                if (j > i) {
                    entries_[j] = std::move(entries_[i]);
                }
            }
        }
        entries_[i] = std::move(pivot);
        if (i - L < R - i) {
            QuickSort(L, i - 1);
            L = i + 1;
        } else {
            QuickSort(i + 1, R);
            R = i - 1;
        }
    }
}

void TQuickSortStringList::Add(std::string S, std::intptr_t Object) {
    entries_.push_back(Entry{std::move(S), Object});
}

void TQuickSortStringList::Insert(int Index, std::string S, std::intptr_t Object) {
    if (Index < 0 || Index > Count()) {
        throw std::out_of_range("TQuickSortStringList::Insert: index out of range");
    }
    entries_.insert(entries_.begin() + Index, Entry{std::move(S), Object});
}

void TQuickSortStringList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) {
        throw std::out_of_range("TQuickSortStringList::Delete: index out of range");
    }
    entries_.erase(entries_.begin() + Index);
}

void TQuickSortStringList::SetText(const std::string& Text) {
    entries_.clear();
    std::size_t start = 0;
    while (start < Text.size()) {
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
