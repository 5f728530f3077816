#include "core/ParallelPass.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/FoundLink.h"
#include "core/ParallelBars.h"
#include "core/SavePaths.h"
#include "platform/AsciiText.h"

namespace korvel::core {

namespace {

// Two spellings of one file ("/p//a.jpg", "/p/a.jpg") are one file.
std::string PlainPath(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

std::string DownloadHost(std::string_view url) {
    return platform::UrlHost(url);
}

ParallelPass::ParallelPass(PictureRows& rows, PassBars& bars, int workers, int threshold,
                           std::function<bool()> terminated, const std::atomic<bool>* cancel)
    : rows_(rows),
      bars_(bars),
      workers_(workers < 1 ? 1 : (workers > ParallelBars::kCount ? ParallelBars::kCount : workers)),
      threshold_(threshold),
      terminated_(std::move(terminated)),
      cancel_(cancel) {}

PassOutcome ParallelPass::Run(const std::vector<std::uint64_t>& keys) {
    left_.clear();
    left_.reserve(keys.size());
    for (const auto key : keys) {
        left_.push_back(Candidate{key, false, {}, {}});
    }
    if (workers_ == 1) {
        // One worker works on the pass's own thread.
        Work(0);
        return terminated_() ? PassOutcome::Stopped : PassOutcome::Completed;
    }
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers_));
    for (int slot = 0; slot < workers_; ++slot) {
        threads.emplace_back([this, slot] { Work(slot); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return terminated_() ? PassOutcome::Stopped : PassOutcome::Completed;
}

void ParallelPass::Work(int slot) {
    while (const auto transfer = Take()) {
        Download(slot, *transfer);
        Release(*transfer);
    }
}

std::optional<ParallelPass::Transfer> ParallelPass::Take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (terminated_() || left_.empty()) {
            return std::nullopt;
        }
        if (auto transfer = FindStartable()) {
            return transfer;
        }
        // Every row left waits for a server or a file; a transfer's end
        // wakes the wait, the time-out lets a termination be seen.
        released_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

std::optional<ParallelPass::Transfer> ParallelPass::FindStartable() {
    for (auto it = left_.begin(); it != left_.end();) {
        if (!it->examined) {
            // The rules are applied once, when the row's turn first comes.
            const auto row = RowToDownload(rows_, it->key, threshold_);
            if (!row) {
                it = left_.erase(it);
                continue;
            }
            it->examined = true;
            it->host = DownloadHost(row->url);
            it->file = PlainPath(row->savePath);
        }
        if (busyHosts_[it->host] >= kPerHost || busyFiles_.count(it->file) != 0) {
            ++it;
            continue;
        }
        // Deleted or changed since it was examined: passed over.
        auto row = rows_.Get(it->key);
        if (!row || row->state != RowState::rowPending) {
            it = left_.erase(it);
            continue;
        }
        if (HeldByAnother(row->savePath, row->url)) {
            // A file of another address took the name since the row was
            // listed: it stays, and the row moves to a free name.
            MoveToFreeName(*row);
            it->file = PlainPath(row->savePath);
        }
        Transfer transfer{std::move(*row), it->host, it->file};
        left_.erase(it);
        ++busyHosts_[transfer.host];
        busyFiles_.insert(transfer.file);
        return transfer;
    }
    return std::nullopt;
}

void ParallelPass::MoveToFreeName(PictureRow& row) {
    std::set<std::string> taken = busyFiles_;
    for (const auto& other : rows_.Snapshot()) {
        if (other.key != row.key) {
            taken.insert(PlainPath(other.savePath));
        }
    }
    const std::string folder = std::filesystem::path(row.savePath).parent_path().string();
    row.savePath = FreeSavePath(
        folder, UrlFileName(row.url), row.url,
        [&taken](const std::string& path) { return taken.count(PlainPath(path)) != 0; });
    row.provenance = FileRecord(row.savePath);
    rows_.Update(row.key, [&row](PictureRow& r) {
        r.savePath = row.savePath;
        r.provenance = row.provenance;
    });
}

void ParallelPass::Download(int slot, const Transfer& transfer) {
    auto& bar = bars_.Bar(slot);
    const PictureRow& row = transfer.row;
    if (row.keptFolders) {
        // The site's folders inside the save folder are made as they are needed.
        std::error_code error;
        const auto folder = std::filesystem::path(row.savePath).parent_path();
        std::filesystem::create_directories(folder, error);
        if (error) {
            FailRow(rows_, row.key,
                    "cannot make the folder \"" + folder.string() + "\": " + error.message());
            return;
        }
    }
    bar.SetHttpServerFileName(row.url);
    bar.SetLocalFileName(row.savePath);
    bars_.Began(slot, row.url);
    bar.SetPassCancel(cancel_);
    rows_.Update(row.key, [](PictureRow& r) {
        r.downloading = true;
        r.received = 0;
        r.expected = 0;
    });
    const auto previous = bar.OnProgress();
    bar.SetOnProgress(RowProgress(row.key, previous));
    const bool done = bar.HttpIsDownLoad();
    bar.SetOnProgress(previous);
    bar.SetPassCancel(nullptr);
    bars_.Ended(slot);
    // The row keeps the record the bar left beside its file, done or not.
    const auto record = FileRecord(row.savePath);
    if (done) {
        rows_.Update(row.key, [&record](PictureRow& r) {
            r.state = RowState::rowDownloaded;
            r.provenance = record;
            r.downloading = false;
        });
        return;
    }
    // Stopped for closing is not a failure: the partial file is resumed later.
    const bool failed = !terminated_();
    const std::string reason =
        bar.LastError().empty() ? "the download of " + row.url + " failed" : bar.LastError();
    rows_.Update(row.key, [&](PictureRow& r) {
        r.provenance = record;
        r.downloading = false;
        if (failed) {
            r.state = RowState::rowFailed;
            r.reason = reason;
        }
    });
}

// The row's share of the bar's progress, passed on at most every
// kProgressStep so that the list is not flooded, and at the file's end.
downloadbar::TDownBar::TProgressEvent ParallelPass::RowProgress(
    std::uint64_t key, downloadbar::TDownBar::TProgressEvent previous) {
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [this, key, previous = std::move(previous), last](std::int64_t position,
                                                             std::int64_t maximum) {
        if (previous) {
            previous(position, maximum);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - *last < kProgressStep && position < maximum) {
            return;
        }
        *last = now;
        rows_.Update(key, [position, maximum](PictureRow& r) {
            r.received = position;
            r.expected = maximum;
        });
    };
}

void ParallelPass::Release(const Transfer& transfer) {
    {
        std::lock_guard lock(mutex_);
        --busyHosts_[transfer.host];
        busyFiles_.erase(transfer.file);
    }
    released_.notify_all();
}

}  // namespace korvel::core
