#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/downloads/DuplicateIndex.h"
#include "core/downloads/PassBars.h"
#include "core/downloads/PassRules.h"
#include "core/rows/PictureRows.h"

namespace korvel::core {

// The server a download talks to: the text between "://" and the path,
// without user information, in lower case ("127.0.0.1:8080").
std::string DownloadHost(std::string_view url);

class PassFeed;

// The download loop of every pass: up to `workers` rows are downloaded
// together, each on a bar of its own, at most kPerHost of them from one
// server, and never two into one file. Rows are started in list order,
// except that a free worker prefers a row of a server with fewer transfers
// running than the first row's server: a slow server keeps the workers it
// has but does not get the ones that free up while other servers' rows
// wait. With one worker this is the one-at-a-time pass: every row in list
// order, each looked at just before its download.
//
// Rows that become ready while the pass runs are added to it (Add); the
// pass ends once no row is left and no transfer runs.
class ParallelPass {
public:
    static constexpr int kPerHost = 6;
    // A row's progress is passed on at most this often while it downloads.
    static constexpr std::chrono::milliseconds kProgressStep{100};

    // `cancel` (may be null) is the pass-level stop that every bar reads
    // while it downloads for this pass.
    ParallelPass(PictureRows& rows, PassBars& bars, int workers, int threshold,
                 std::function<bool()> terminated, const std::atomic<bool>* cancel = nullptr);

    // Pass thread: downloads the rows of `keys`, and those that `feed` (may
    // be null) hands over meanwhile, and waits for every transfer.
    PassOutcome Run(const std::vector<std::uint64_t>& keys, PassFeed* feed = nullptr);

    // Before Run: a picture whose bytes equal those of one already kept
    // (DuplicateIndex: saved by this pass, or recorded in `saveFolder` or
    // the row's own folder) is not kept again; its row is done and names the
    // kept file.
    void SkipDuplicates(std::string saveFolder);

    // Any thread: queues the row `key` behind the others unless the pass
    // holds it already (queued or downloading). False once the pass has
    // stopped taking rows.
    bool Add(std::uint64_t key);

private:
    struct Candidate {
        std::uint64_t key = 0;
        std::string host;
        bool examined = false;  // the pass's rules have been applied
        std::string file;       // the save path in its plain form
    };
    using Left = std::list<Candidate>;
    struct Transfer {
        PictureRow row;
        std::string host;
        std::string file;
    };

    void Work(int slot);
    // The next row to download, waiting while every row left is held up by
    // a busy server or file; nothing once no row is left or on termination.
    std::optional<Transfer> Take();
    // mutex_ held: the row that starts next (see the class), or nothing.
    std::optional<Transfer> FindStartable();
    // mutex_ held: the row to start next, examining rows as their turn
    // comes; left_.end() when none may start now.
    Left::iterator PickNext();
    // mutex_ held: a transfer for the picked row, or nothing when it was
    // deleted or changed meanwhile (then it leaves the pass).
    std::optional<Transfer> Start(Left::iterator it);
    // mutex_ held: true when a row of another server with fewer than `busy`
    // transfers running is left.
    bool LessBusyServerWaits(const std::string& host, int busy) const;
    int Busy(const std::string& host) const;
    void Queue(std::uint64_t key, std::string host);
    Left::iterator Drop(Left::iterator it);
    // mutex_ held: gives `row` the first free name for its address (see
    // FreeSavePath), past the other rows' save paths and the busy files.
    void MoveToFreeName(PictureRow& row);
    void Download(int slot, const Transfer& transfer);
    // A row whose download is done: marked downloaded, or, with
    // SkipDuplicates, named a duplicate and its file removed.
    void Downloaded(const PictureRow& row, const downloadbar::SavedContent& content);
    DuplicateIndex::Folder FolderOf(const PictureRow& row) const;
    void Release(const Transfer& transfer);
    // `partial`: the bytes of the file on disk before the download;
    // `whole`: the file's known size (0 when unknown).
    downloadbar::TDownBar::TProgressEvent RowProgress(
        std::uint64_t key, downloadbar::TDownBar::TProgressEvent previous, std::int64_t partial,
        std::int64_t whole);

    PictureRows& rows_;
    PassBars& bars_;
    const int workers_;
    const int threshold_;
    std::function<bool()> terminated_;
    const std::atomic<bool>* cancel_;

    std::mutex mutex_;
    std::condition_variable released_;
    Left left_;                              // in list order, then in the order added
    std::set<std::uint64_t> inHand_;         // queued or downloading
    std::map<std::string, int> leftByHost_;  // rows left per server
    std::map<std::string, int> busyHosts_;
    std::set<std::string> busyFiles_;
    int running_ = 0;                             // transfers in progress
    bool closed_ = false;                         // no more rows are taken
    std::unique_ptr<DuplicateIndex> duplicates_;  // with SkipDuplicates
    std::string saveFolder_;
};

}  // namespace korvel::core
