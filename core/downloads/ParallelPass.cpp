#include "core/downloads/ParallelPass.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/downloads/ParallelBars.h"
#include "core/downloads/PassFeed.h"
#include "core/rows/FoundLink.h"
#include "core/rows/SavePaths.h"
#include "core/settings/IntegerText.h"
#include "platform/AsciiText.h"
#include "platform/UrlParts.h"

namespace korvel::core {

namespace {

// Two spellings of one file ("/p//a.jpg", "/p/a.jpg") are one file.
std::string PlainPath(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

std::string DownloadHost(std::string_view url) {
    return platform::UrlAuthority(url);
}

ParallelPass::ParallelPass(PictureRows& rows, PassBars& bars, int workers, int threshold,
                           std::function<bool()> terminated, const std::atomic<bool>* cancel)
    : rows_(rows),
      bars_(bars),
      workers_(workers < 1 ? 1 : (workers > ParallelBars::kCount ? ParallelBars::kCount : workers)),
      threshold_(threshold),
      terminated_(std::move(terminated)),
      cancel_(cancel) {}

PassOutcome ParallelPass::Run(const std::vector<std::uint64_t>& keys, PassFeed* feed) {
    {
        std::lock_guard lock(mutex_);
        const auto rows = rows_.Snapshot();  // in key order
        for (const auto key : keys) {
            const auto found = std::lower_bound(
                rows.begin(), rows.end(), key,
                [](const PictureRow& row, std::uint64_t wanted) { return row.key < wanted; });
            if (found != rows.end() && found->key == key) {
                Queue(key, DownloadHost(found->url));
            }
        }
    }
    if (feed != nullptr) {
        feed->Attach([this](std::uint64_t key) { return Add(key); });
    }
    if (workers_ == 1) {
        // One worker works on the pass's own thread.
        Work(0);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(workers_));
        for (int slot = 0; slot < workers_; ++slot) {
            threads.emplace_back([this, slot] { Work(slot); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    if (feed != nullptr) {
        feed->Detach();
    }
    return terminated_() ? PassOutcome::Stopped : PassOutcome::Completed;
}

void ParallelPass::SkipDuplicates(std::string saveFolder) {
    saveFolder_ = std::move(saveFolder);
    duplicates_ = std::make_unique<DuplicateIndex>([this](const std::string& file) {
        std::lock_guard lock(mutex_);
        return busyFiles_.count(file) != 0;
    });
}

// The save folder with its subfolders for a row inside it; the row's own
// folder for a row saved elsewhere (a save folder changed since it was listed).
DuplicateIndex::Folder ParallelPass::FolderOf(const PictureRow& row) const {
    const std::string file = PlainPath(row.savePath);
    const std::string folder = saveFolder_.empty() ? "" : PlainPath(saveFolder_);
    if (!folder.empty() && file.size() > folder.size() &&
        file.compare(0, folder.size(), folder) == 0 &&
        (folder.back() == '/' || file[folder.size()] == '/')) {
        return {folder, true};
    }
    return {std::filesystem::path(file).parent_path().string(), false};
}

void ParallelPass::Downloaded(const PictureRow& row, const downloadbar::SavedContent& content) {
    const auto record = FileRecord(row.savePath);
    std::optional<std::string> original;
    if (duplicates_ && !content.sha256.empty()) {
        original = duplicates_->Claim(FolderOf(row), row.savePath, content.sha256, content.length);
    }
    // Only bytes this download wrote into a file of Korvel's own are given
    // up; a file that was already there stays as it is.
    if (!original || !content.written) {
        rows_.Update(row.key, [&record](PictureRow& r) {
            r.state = RowState::rowDownloaded;
            r.provenance = record;
            r.downloading = false;
        });
        return;
    }
    std::error_code error;
    std::filesystem::remove(row.savePath, error);
    if (error) {
        FailRow(rows_, row.key,
                "cannot remove \"" + row.savePath + "\", a duplicate of \"" + *original +
                    "\": " + error.message());
        return;
    }
    downloadbar::RemoveProvenance(row.savePath);
    rows_.Update(row.key, [&original](PictureRow& r) {
        r.state = RowState::rowDownloaded;
        r.provenance.reset();
        r.duplicateOf = *original;
        r.downloading = false;
    });
}

bool ParallelPass::Add(std::uint64_t key) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || terminated_()) {
            return false;
        }
        if (inHand_.count(key) != 0) {
            return true;
        }
        const auto row = rows_.Get(key);
        if (!row) {
            return true;  // deleted meanwhile: nothing to do
        }
        Queue(key, DownloadHost(row->url));
    }
    released_.notify_all();
    return true;
}

void ParallelPass::Queue(std::uint64_t key, std::string host) {
    if (!inHand_.insert(key).second) {
        return;
    }
    ++leftByHost_[host];
    left_.push_back(Candidate{key, std::move(host), false, {}});
}

ParallelPass::Left::iterator ParallelPass::Drop(Left::iterator it) {
    --leftByHost_[it->host];
    inHand_.erase(it->key);
    return left_.erase(it);
}

int ParallelPass::Busy(const std::string& host) const {
    const auto found = busyHosts_.find(host);
    return found == busyHosts_.end() ? 0 : found->second;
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
        if (terminated_()) {
            closed_ = true;
            return std::nullopt;
        }
        if (auto transfer = FindStartable()) {
            return transfer;
        }
        if (left_.empty() && running_ == 0) {
            // Nothing left and nothing that could still add rows of its own
            // making: the pass ends, and a row ready from now on waits for
            // the next one.
            closed_ = true;
            released_.notify_all();
            return std::nullopt;
        }
        // Every row left waits for a server or a file, or the rows are
        // taken and others still download (a row may yet be added); a
        // transfer's end or an added row wakes the wait, the time-out lets
        // a termination be seen.
        released_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

std::optional<ParallelPass::Transfer> ParallelPass::FindStartable() {
    for (;;) {
        const auto it = PickNext();
        if (it == left_.end()) {
            return std::nullopt;
        }
        if (auto transfer = Start(it)) {
            return transfer;
        }
    }
}

ParallelPass::Left::iterator ParallelPass::PickNext() {
    auto picked = left_.end();
    int pickedBusy = 0;
    for (auto it = left_.begin(); it != left_.end();) {
        if (!it->examined) {
            // The rules are applied once, when the row's turn first comes.
            const auto row = RowToDownload(rows_, it->key, threshold_);
            if (!row) {
                it = Drop(it);  // may come back through Add once it is ready
                continue;
            }
            it->examined = true;
            it->file = PlainPath(row->savePath);
        }
        const int busy = Busy(it->host);
        if (busy >= kPerHost || busyFiles_.count(it->file) != 0) {
            ++it;
            continue;
        }
        if (picked == left_.end()) {
            picked = it;
            pickedBusy = busy;
            if (busy == 0 || !LessBusyServerWaits(it->host, busy)) {
                break;
            }
        } else if (busy < pickedBusy) {
            picked = it;  // a row of a less busy server goes first
            break;
        }
        ++it;
    }
    return picked;
}

bool ParallelPass::LessBusyServerWaits(const std::string& host, int busy) const {
    for (const auto& [other, left] : leftByHost_) {
        if (left > 0 && other != host && Busy(other) < busy) {
            return true;
        }
    }
    return false;
}

std::optional<ParallelPass::Transfer> ParallelPass::Start(Left::iterator it) {
    // Deleted or changed since it was examined: passed over.
    auto row = rows_.Get(it->key);
    if (!row || row->state != RowState::rowPending) {
        Drop(it);
        return std::nullopt;
    }
    if (HeldByAnother(row->savePath, row->url)) {
        // A file of another address took the name since the row was
        // listed: it stays, and the row moves to a free name.
        MoveToFreeName(*row);
        it->file = PlainPath(row->savePath);
    }
    Transfer transfer{std::move(*row), it->host, it->file};
    --leftByHost_[it->host];
    left_.erase(it);  // still in hand until released
    ++busyHosts_[transfer.host];
    busyFiles_.insert(transfer.file);
    ++running_;
    return transfer;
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
        folder, SaveFileName(row.url), row.url,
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
    // What this search's size request learned spares the bar its own HEAD.
    bar.SetRemote(row.remote ? std::optional(*row.remote) : std::nullopt);
    bars_.Began(slot, row.url);
    bar.SetPassCancel(cancel_);
    rows_.Update(row.key, [](PictureRow& r) {
        r.downloading = true;
        r.received = 0;
        r.expected = 0;
    });
    std::error_code sizeError;
    const auto onDisk = std::filesystem::file_size(row.savePath, sizeError);
    const auto whole = ParseDecimal(TrimBlanks(row.sizeText));
    const auto previous = bar.OnProgress();
    bar.SetOnProgress(RowProgress(row.key, previous,
                                  sizeError ? 0 : static_cast<std::int64_t>(onDisk),
                                  whole && *whole > 0 ? *whole : 0));
    const bool done = bar.HttpIsDownLoad();
    bar.SetOnProgress(previous);
    bar.SetPassCancel(nullptr);
    bars_.Ended(slot);
    // The row keeps the record the bar left beside its file, done or not.
    if (done) {
        Downloaded(row, bar.LastContent());
        return;
    }
    const auto record = FileRecord(row.savePath);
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
// The bar counts a resumed file's continuation only; the row counts what is
// on disk, so that the totals after a stop and a resume are the files'.
// A download that starts the file again (changed on the server) counts from 0.
downloadbar::TDownBar::TProgressEvent ParallelPass::RowProgress(
    std::uint64_t key, downloadbar::TDownBar::TProgressEvent previous, std::int64_t partial,
    std::int64_t whole) {
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [this, key, previous = std::move(previous), last, partial, whole](std::int64_t position,
                                                                             std::int64_t maximum) {
        if (previous) {
            previous(position, maximum);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - *last < kProgressStep && position < maximum) {
            return;
        }
        *last = now;
        const bool continued = partial > 0 && whole > 0 && partial + maximum == whole;
        rows_.Update(key, [&](PictureRow& r) {
            r.received = continued ? partial + position : position;
            r.expected = continued ? whole : maximum;
        });
    };
}

void ParallelPass::Release(const Transfer& transfer) {
    {
        std::lock_guard lock(mutex_);
        --busyHosts_[transfer.host];
        busyFiles_.erase(transfer.file);
        --running_;
        inHand_.erase(transfer.row.key);
    }
    released_.notify_all();
}

}  // namespace korvel::core
