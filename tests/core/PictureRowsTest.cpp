#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/rows/PictureRows.h"

using namespace std::chrono_literals;
using korvel::core::PictureRow;
using korvel::core::PictureRows;
using korvel::core::PictureRowsObserver;
using korvel::core::RowState;
using korvel::platform::Dispatcher;

namespace {

// Writes down each change as "added 0 <id>" and checks the thread.
class Journal : public PictureRowsObserver {
public:
    explicit Journal(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
    void RowAdded(std::size_t index, const PictureRow& row) override {
        Note("added " + std::to_string(index) + " " + row.id);
    }
    void RowChanged(std::size_t index, const PictureRow& row) override {
        Note("changed " + std::to_string(index) + " " + row.id + " " +
             korvel::core::RowStateName(row.state));
    }
    void RowDeleted(std::size_t index) override { Note("deleted " + std::to_string(index)); }
    void RowsCleared() override { Note("cleared"); }

    std::vector<std::string> entries;
    bool offMainThread = false;

private:
    void Note(std::string entry) {
        offMainThread = offMainThread || !dispatcher_.IsMainThread();
        entries.push_back(std::move(entry));
    }
    Dispatcher& dispatcher_;
};

PictureRow Row(const std::string& id) {
    PictureRow row;
    row.id = id;
    row.url = "http://h/" + id + ".jpg";
    row.sizeText = "100";
    row.savePath = "/tmp/" + id + ".jpg";
    return row;
}

}  // namespace

TEST(PictureRowsTest, KeepsOrderAndTellsObserversWithCurrentIndices) {
    Dispatcher dispatcher;
    PictureRows rows(dispatcher);
    Journal journal(dispatcher);
    rows.AddObserver(&journal);
    const auto first = rows.Add(Row("2"));
    const auto second = rows.Add(Row("4"));
    rows.Add(Row("7"));
    EXPECT_TRUE(rows.Delete(second));
    EXPECT_FALSE(rows.Delete(second));
    EXPECT_TRUE(rows.Update(first, [](PictureRow& row) { row.state = RowState::rowFailed; }));
    ASSERT_EQ(rows.Count(), 2u);
    EXPECT_EQ(rows.At(1)->id, "7");
    EXPECT_FALSE(rows.At(2).has_value());
    rows.Clear();
    EXPECT_FALSE(rows.Get(first).has_value());
    // Keys are never given again, so a pass holding an old key finds nothing.
    EXPECT_NE(rows.Add(Row("1")), first);
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"added 0 2", "added 1 4", "added 2 7", "deleted 1",
                                        "changed 0 2 failed", "cleared", "added 0 1"}));
}

TEST(PictureRowsTest, UpdatesFromAWorkerReachObserversOnTheMainThreadOnly) {
    Dispatcher dispatcher;
    PictureRows rows(dispatcher);
    Journal journal(dispatcher);
    rows.AddObserver(&journal);
    const auto kept = rows.Add(Row("1"));
    const auto gone = rows.Add(Row("2"));
    // Update only posts its notice, so the worker needs no main-thread help.
    std::thread worker([&] {
        rows.Update(kept, [](PictureRow& row) { row.state = RowState::rowDownloaded; });
        rows.Update(gone, [](PictureRow& row) { row.state = RowState::rowDownloaded; });
    });
    worker.join();
    EXPECT_EQ(journal.entries.size(), 2u);
    rows.Delete(gone);  // deleted before its change was told: not reported
    dispatcher.ProcessPending();
    EXPECT_FALSE(journal.offMainThread);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"added 0 1", "added 1 2", "deleted 1",
                                                         "changed 0 1 downloaded"}));
}

// A reader on another thread sees every row whole, whatever the main thread
// adds, deletes or empties meanwhile.
TEST(PictureRowsTest, AWorkerSeesRowsWholeOrNotAtAll) {
    Dispatcher dispatcher;
    PictureRows rows(dispatcher);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!stop.load()) {
            for (const auto key : rows.Keys()) {
                const auto row = rows.Get(key);
                if (row) {
                    ++seen;
                    if (row->url != "http://h/" + row->id + ".jpg" || row->sizeText != "100" ||
                        row->savePath != "/tmp/" + row->id + ".jpg") {
                        ++torn;
                    }
                    rows.Update(key, [](PictureRow& r) { r.state = RowState::rowDownloaded; });
                }
            }
        }
    });
    // At least 200 rounds, and on until the reader has met rows (a loaded
    // machine may not schedule it at once), for five seconds at most.
    const auto limit = std::chrono::steady_clock::now() + 5s;
    for (int round = 0;
         (round < 200 || seen.load() == 0) && std::chrono::steady_clock::now() < limit; ++round) {
        for (int i = 0; i < 20; ++i) {
            rows.Add(Row(std::to_string(round * 100 + i)));
        }
        if (round % 3 == 0) {
            rows.Clear();
        } else if (const auto first = rows.At(0)) {
            rows.Delete(first->key);
        }
        dispatcher.ProcessPending();
    }
    stop = true;
    reader.join();
    dispatcher.ProcessPending();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(seen.load(), 0);
}

// ForEach walks the rows as they stand, in list order, as a snapshot lists
// them, without copying the list.
TEST(PictureRowsTest, ForEachVisitsTheRowsAsASnapshotListsThem) {
    Dispatcher dispatcher;
    PictureRows rows(dispatcher);
    rows.Add(Row("2"));
    const auto deleted = rows.Add(Row("4"));
    const auto changed = rows.Add(Row("7"));
    rows.Add(Row("9"));
    rows.Delete(deleted);
    rows.Update(changed, [](PictureRow& row) { row.state = RowState::rowFailed; });
    std::vector<std::string> visited;
    rows.ForEach([&visited](const PictureRow& row) {
        visited.push_back(row.id + " " + korvel::core::RowStateName(row.state));
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"2 pending", "7 failed", "9 pending"}));
    std::vector<std::string> listed;
    for (const auto& row : rows.Snapshot()) {
        listed.push_back(row.id + " " + korvel::core::RowStateName(row.state));
    }
    EXPECT_EQ(listed, visited);
}

// A row's provenance behaves as an optional record: copies of a row keep
// theirs when another copy is given a new one or none.
TEST(PictureRowsTest, ProvenanceIsAnOptionalRecordOfEachCopy) {
    Dispatcher dispatcher;
    PictureRows rows(dispatcher);
    PictureRow row = Row("1");
    EXPECT_FALSE(row.provenance);
    row.provenance = std::optional<korvel::downloadbar::FileProvenance>(
        korvel::downloadbar::FileProvenance{"http://h/1.jpg", "\"e1\"", "", 100});
    const auto key = rows.Add(row);
    const PictureRow before = *rows.Get(key);
    rows.Update(key, [](PictureRow& r) {
        r.provenance = korvel::downloadbar::FileProvenance{"http://h/1.jpg", "\"e2\"", "", 200};
    });
    ASSERT_TRUE(before.provenance);
    EXPECT_EQ(before.provenance->etag, "\"e1\"");
    EXPECT_EQ(before.provenance->totalLength, 100);
    const PictureRow after = *rows.Get(key);
    ASSERT_TRUE(after.provenance);
    EXPECT_EQ(after.provenance->etag, "\"e2\"");
    EXPECT_FALSE(after.provenance == before.provenance);
    PictureRow copy = after;
    EXPECT_TRUE(copy.provenance == after.provenance);
    copy.provenance = std::nullopt;
    EXPECT_FALSE(copy.provenance);
    EXPECT_TRUE(after.provenance);
    EXPECT_EQ(rows.Get(key)->provenance->etag, "\"e2\"");
}
