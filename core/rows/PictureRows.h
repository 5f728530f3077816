#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/rows/PictureRow.h"
#include "platform/Dispatcher.h"

namespace korvel::core {

// Told of every change of the rows, always on the main thread. Indices are
// those of the list at the moment the call is made.
class PictureRowsObserver {
public:
    virtual ~PictureRowsObserver() = default;
    virtual void RowAdded(std::size_t /*index*/, const PictureRow& /*row*/) {}
    virtual void RowChanged(std::size_t /*index*/, const PictureRow& /*row*/) {}
    virtual void RowDeleted(std::size_t /*index*/) {}
    virtual void RowsCleared() {}
};

// The list of found pictures, shared by the main thread and a download pass.
// The main thread adds, deletes and empties rows; a pass, on its own thread,
// reads whole rows by key and updates their size text and state. A row is
// read and changed whole under one lock; a row added before its size is
// known says so (awaitingSize), and a pass leaves it alone until then.
// Rows keep the order in which they were added; keys only grow, so a key
// deleted once never names another row.
class PictureRows {
public:
    explicit PictureRows(platform::Dispatcher& dispatcher);
    ~PictureRows();
    PictureRows(const PictureRows&) = delete;
    PictureRows& operator=(const PictureRows&) = delete;

    // The dispatcher whose main thread changes the list.
    platform::Dispatcher& GetDispatcher() const { return dispatcher_; }

    // Main thread. Observers must outlive their registration.
    void AddObserver(PictureRowsObserver* observer);
    void RemoveObserver(PictureRowsObserver* observer);

    // Main thread: appends the row and returns its key.
    std::uint64_t Add(PictureRow row);
    // Main thread: false when there is no such row.
    bool Delete(std::uint64_t key);
    void Clear();

    // Any thread.
    std::size_t Count() const;
    std::vector<std::uint64_t> Keys() const;
    std::vector<PictureRow> Snapshot() const;
    // Any thread: calls `visit` with each row in list order, under the lock
    // and without a copy of the list (a snapshot of a long list doubles its
    // memory). `visit` must not call back into the rows.
    void ForEach(const std::function<void(const PictureRow& row)>& visit) const;
    std::optional<PictureRow> Get(std::uint64_t key) const;
    std::optional<PictureRow> At(std::size_t index) const;

    // Any thread: changes the row if it still exists and tells the
    // observers on the main thread. False when the row is gone.
    bool Update(std::uint64_t key, const std::function<void(PictureRow&)>& change);

private:
    // Index of `key` in rows_, or rows_.size(); mutex_ held.
    std::size_t Find(std::uint64_t key) const;
    void NotifyChanged(std::uint64_t key);
    std::vector<PictureRowsObserver*> Observers() const;

    platform::Dispatcher& dispatcher_;
    mutable std::mutex mutex_;
    // A deque: growing never moves the rows already there, so a long list
    // needs neither a second copy while it grows nor room kept spare.
    std::deque<PictureRow> rows_;
    std::uint64_t nextKey_ = 1;
    std::vector<PictureRowsObserver*> observers_;
    // Cleared on destruction, so that a change posted by a pass that arrives
    // after the store is gone does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel::core
