#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <atomic>

#include "core/DownloadPass.h"
#include "core/PassBars.h"
#include "core/PictureRows.h"

namespace korvel::core {

// The server a download talks to: the text between "://" and the path,
// without user information, in lower case ("127.0.0.1:8080").
std::string DownloadHost(std::string_view url);

// The download loop of every pass: up to `workers` rows are downloaded
// together, each on a bar of its own, at most kPerHost of them from one
// server, and never two into one file. Rows are started in list order; a
// row whose server is busy lets later rows of other servers go first. With
// one worker this is the one-at-a-time pass: every row in list order, each
// looked at just before its download.
class ParallelPass {
public:
    static constexpr int kPerHost = 6;
    // A row's progress is passed on at most this often while it downloads.
    static constexpr std::chrono::milliseconds kProgressStep{100};

    // `cancel` (may be null) is the pass-level stop that every bar reads
    // while it downloads for this pass.
    ParallelPass(PictureRows& rows, PassBars& bars, int workers, int threshold,
                 std::function<bool()> terminated, const std::atomic<bool>* cancel = nullptr);

    // Pass thread: downloads the rows of `keys` and waits for every transfer.
    PassOutcome Run(const std::vector<std::uint64_t>& keys);

private:
    struct Candidate {
        std::uint64_t key = 0;
        bool examined = false;  // the pass's rules have been applied
        std::string host;
        std::string file;  // the save path in its plain form
    };
    struct Transfer {
        PictureRow row;
        std::string host;
        std::string file;
    };

    void Work(int slot);
    // The next row to download, waiting while every row left is held up by
    // a busy server or file; nothing once no row is left or on termination.
    std::optional<Transfer> Take();
    // mutex_ held: the first row that may start now, or nothing.
    std::optional<Transfer> FindStartable();
    // mutex_ held: gives `row` the first free name for its address (see
    // FreeSavePath), past the other rows' save paths and the busy files.
    void MoveToFreeName(PictureRow& row);
    void Download(int slot, const Transfer& transfer);
    void Release(const Transfer& transfer);
    downloadbar::TDownBar::TProgressEvent RowProgress(
        std::uint64_t key, downloadbar::TDownBar::TProgressEvent previous);

    PictureRows& rows_;
    PassBars& bars_;
    const int workers_;
    const int threshold_;
    std::function<bool()> terminated_;
    const std::atomic<bool>* cancel_;

    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<Candidate> left_;  // in list order
    std::map<std::string, int> busyHosts_;
    std::set<std::string> busyFiles_;
};

}  // namespace korvel::core
