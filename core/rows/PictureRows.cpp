/*
 * Keeps the picture list in a deque under one mutex, with keys handed out in rising order, so the
 * list stays sorted by key and a binary search finds a row. Each change is made under the lock,
 * and observers are told only after the lock is released, from a copy of the observer list. An
 * observer may therefore read the rows or unregister itself while it is told. Updates made on a
 * pass's thread reach observers through a post to the dispatcher, guarded by a shared flag that
 * the destructor clears.
 */
#include "core/rows/PictureRows.h"

#include <algorithm>

namespace korvel::core {

PictureRows::PictureRows(platform::Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

// Posted notifications hold their own copy of alive_, so the flag outlives the store and reads
// false once the store is gone.
PictureRows::~PictureRows() {
    *alive_ = false;
}

void PictureRows::AddObserver(PictureRowsObserver* observer) {
    observers_.push_back(observer);
}

// A copy, so that an observer may unregister itself while it is told.
std::vector<PictureRowsObserver*> PictureRows::Observers() const {
    return observers_;
}

void PictureRows::RemoveObserver(PictureRowsObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// With keys 1, 2 and 5, key 3 lands on the row of 5, whose key differs, so the size, 3, comes back
// as "not found".
std::size_t PictureRows::Find(std::uint64_t key) const {
    // Keys grow in list order, so the list is sorted by key.
    const auto found = std::lower_bound(
        rows_.begin(), rows_.end(), key,
        [](const PictureRow& row, std::uint64_t wanted) { return row.key < wanted; });
    if (found == rows_.end() || found->key != key) {
        return rows_.size();
    }
    return static_cast<std::size_t>(found - rows_.begin());
}

std::uint64_t PictureRows::Add(PictureRow row) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        // Keys come from nextKey_ alone, starting at 1; neither Delete nor Clear resets it, so no
        // key is given twice.
        row.key = nextKey_++;
        index = rows_.size();
        rows_.push_back(row);
    }
    for (auto* observer : Observers()) {
        observer->RowAdded(index, row);
    }
    return row.key;
}

bool PictureRows::Delete(std::uint64_t key) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = Find(key);
        if (index == rows_.size()) {
            return false;
        }
        // The index is taken before the erase, because observers are told where the row stood.
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    for (auto* observer : Observers()) {
        observer->RowDeleted(index);
    }
    return true;
}

void PictureRows::Clear() {
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
    }
    for (auto* observer : Observers()) {
        observer->RowsCleared();
    }
}

std::size_t PictureRows::Count() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

std::vector<std::uint64_t> PictureRows::Keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint64_t> keys;
    keys.reserve(rows_.size());
    for (const auto& row : rows_) {
        keys.push_back(row.key);
    }
    return keys;
}

std::vector<PictureRow> PictureRows::Snapshot() const {
    std::lock_guard lock(mutex_);
    return {rows_.begin(), rows_.end()};
}

void PictureRows::ForEach(const std::function<void(const PictureRow& row)>& visit) const {
    std::lock_guard lock(mutex_);
    for (const auto& row : rows_) {
        visit(row);
    }
}

std::optional<PictureRow> PictureRows::Get(std::uint64_t key) const {
    std::lock_guard lock(mutex_);
    const std::size_t index = Find(key);
    if (index == rows_.size()) {
        return std::nullopt;
    }
    return rows_[index];
}

std::optional<PictureRow> PictureRows::At(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= rows_.size()) {
        return std::nullopt;
    }
    return rows_[index];
}

bool PictureRows::Update(std::uint64_t key, const std::function<void(PictureRow&)>& change) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = Find(key);
        if (index == rows_.size()) {
            return false;
        }
        change(rows_[index]);
        // Written back after the change, so a change that touches the key cannot break the key
        // order that Find's binary search relies on.
        rows_[index].key = key;
    }
    // Off the main thread the notice is posted instead, and the lambda checks its copy of alive_
    // so that it does nothing once the store is destroyed.
    if (dispatcher_.IsMainThread()) {
        NotifyChanged(key);
    } else {
        dispatcher_.Post([this, key, alive = alive_] {
            if (*alive) {
                NotifyChanged(key);
            }
        });
    }
    return true;
}

// Main thread: reports the row as it is now, at its index now; a row
// deleted since the change was made is not reported.
void PictureRows::NotifyChanged(std::uint64_t key) {
    std::size_t index = 0;
    PictureRow row;
    {
        std::lock_guard lock(mutex_);
        // Looked up again, because rows may have been added or deleted between the change and this
        // call.
        index = Find(key);
        if (index == rows_.size()) {
            return;
        }
        row = rows_[index];
    }
    for (auto* observer : Observers()) {
        observer->RowChanged(index, row);
    }
}

}  // namespace korvel::core
