/*
 * Keeps a search as a Job and brings it back. Capture gathers the listed settings, the type, the
 * rows and either the scanner's crawl state or a held copy of it, with link passwords masked. Save
 * writes that capture only when it differs from the last good write, and the timer's Tick calls
 * it; the constructor installs the tick and the destructor removes it. Resume relists the rows
 * that stay inside the save folder and rebuilds the scanner state. When the crawl cannot go on, it
 * holds the job's crawl so that later captures keep it.
 */
#include "core/jobs/JobKeeper.h"

#include <sys/stat.h>

#include "core/jobs/JobRowPaths.h"
#include "core/jobs/JobSecrets.h"
#include "core/rows/SavePaths.h"
#include "downloadbar/FileProvenance.h"
#include "scanner/UrlMasking.h"

namespace korvel::core {

namespace {

// Capture walks this list up to the nullptr that ends it.
constexpr const char* kJobSettingKeys[] = {Settings::kLevel,
                                           Settings::kSaveDirectory,
                                           Settings::kImgSize,
                                           Settings::kParallel,
                                           Settings::kKeepFolders,
                                           Settings::kClassic,
                                           Settings::kLargestSrcsetOnly,
                                           Settings::kNextPages,
                                           Settings::kFullSizeOnly,
                                           Settings::kSkipDuplicates,
                                           Settings::kMinWidth,
                                           Settings::kMinHeight,
                                           nullptr};

std::optional<std::int64_t> PlainFileSize(const std::string& path) {
    struct stat info {};
    // lstat is used, so a symlink at the save path gives no size, and its row is not taken as
    // still downloaded.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

const char* const* JobSettingKeys() {
    return kJobSettingKeys;
}

void ApplyJobSettings(const Job& job, Settings& settings) {
    for (const auto& [key, value] : job.settings) {
        settings.WriteString(Settings::kSection, key, value);
    }
}

bool StillDownloaded(const JobRow& row) {
    const auto size = PlainFileSize(row.savePath);
    // The file must be plain and have exactly the length captured when the job was saved; a row
    // saved without a length never passes.
    if (!size || !row.fileLength || *size != *row.fileLength) {
        return false;
    }
    if (downloadbar::WrittenFor(row.savePath, row.url)) {
        return true;
    }
    // The job keeps a link's password masked; the file's record has it whole.
    const auto record = downloadbar::ReadProvenance(row.savePath);
    // A record whose full URL masks to the row's URL is accepted, since Capture stores URLs with
    // their passwords masked.
    return record && record->url != row.url && scanner::MaskUrlPasswords(record->url) == row.url;
}

JobKeeper::JobKeeper(SearchSession& session, std::string path, IntervalTimer& timer,
                     platform::MessageHook report)
    : session_(session), path_(std::move(path)), timer_(timer), report_(std::move(report)) {
    // Tick only saves; the destructor disables the timer and clears the tick, so the timer never
    // calls into a destroyed keeper.
    timer_.SetTick([this] { Tick(); });
}

JobKeeper::~JobKeeper() {
    timer_.SetEnabled(false);
    timer_.SetTick(nullptr);
}

Job JobKeeper::Capture() {
    Job job;
    SearchFlow& flow = session_.Flow();
    const Settings& settings = flow.GetSettings();
    for (const char* const* key = kJobSettingKeys; *key != nullptr; ++key) {
        const std::string value = settings.ReadString(Settings::kSection, *key, "");
        if (!value.empty()) {
            job.settings[*key] = value;
        }
    }
    job.typeText = flow.TypeText();
    job.linkCount = flow.LinkCount();
    scanner::THttpScan& scan = session_.Scan();
    job.startUrl = scan.StartingUrl();
    // While the crawl is held, the held copy stands in for the scanner, which Resume then started
    // without the crawl's state.
    if (crawlHeld_) {
        job.crawling = heldCrawl_.crawling;
        job.visited = heldCrawl_.visited;
        job.visitedHosts = heldCrawl_.visitedHosts;
        job.queued = heldCrawl_.queued;
    } else {
        const auto state = scan.ExportState();
        // An empty queue means no pages are left to fetch, so the job is saved as not crawling.
        job.crawling = !state.Queue.empty();
        for (const auto& visited : state.VisitedUrls) {
            job.visited.push_back({visited.Url, visited.Page});
        }
        job.visitedHosts = state.VisitedHosts;
        for (const auto& queued : state.Queue) {
            job.queued.push_back({queued.Url, queued.Referer, queued.Depth});
        }
    }
    for (const auto& row : session_.Rows().Snapshot()) {
        JobRow out{row.id,    row.url,    row.sizeText,     row.savePath,
                   row.state, row.reason, row.awaitingSize, std::nullopt};
        // A row still awaiting its size takes the save path the flow has planned for it.
        if (row.awaitingSize) {
            out.savePath = flow.PendingSavePath(row.key);
        }
        if (row.state == RowState::rowDownloaded) {
            // The length is taken now, so that StillDownloaded can later tell whether the file was
            // removed or changed.
            out.fileLength = PlainFileSize(row.savePath);
        }
        job.rows.push_back(std::move(out));
    }
    // Masking runs after every URL has been copied in; Resume passes each URL back through
    // WithStartPassword with the start URL.
    MaskLinkPasswords(job);
    return job;
}

bool JobKeeper::Save() {
    Job job = Capture();
    // A job unchanged since the last successful write is not written again, so an idle search
    // costs one capture per tick.
    if (saved_ && job == lastSaved_) {
        return true;
    }
    const std::string error = WriteJobFile(path_, job);
    if (!error.empty()) {
        // Each distinct error is shown once; the same failure on later ticks stays silent until a
        // save succeeds and clears it.
        if (error != lastError_) {
            lastError_ = error;
            platform::ShowMessage(report_, error);
        }
        return false;
    }
    lastError_.clear();
    lastSaved_ = std::move(job);
    saved_ = true;
    return true;
}

void JobKeeper::Tick() {
    Save();
}

void JobKeeper::HoldCrawl() {
    // Holding twice keeps the first snapshot; Capture runs before crawlHeld_ is set, so it reads
    // the scanner's live state.
    if (crawlHeld_) {
        return;
    }
    heldCrawl_ = Capture();
    crawlHeld_ = true;
}

bool JobKeeper::Resume(const Job& job) {
    // The politeness, cookies and request headers of the settings hold for
    // the crawl, sizes and downloads that go on, as for a new search.
    const bool prepared = session_.PrepareResume(job.startUrl);
    SearchFlow& flow = session_.Flow();
    flow.ClearSearch();
    flow.SetTypeText(job.typeText);
    const bool keepFolders =
        flow.GetSettings().ReadInteger(Settings::kSection, Settings::kKeepFolders, 0) != 0;
    // A row whose save path leads out of the save folder is not listed, so
    // that nothing is ever written for it.
    const ContainedRows contained = RowsInsideSaveFolder(
        job, path_,
        flow.GetSettings().ReadString(Settings::kSection, Settings::kSaveDirectory, ""));
    // The count of rows dropped for leading out of the save folder; for example 10 job rows with 8
    // contained gives 2.
    refusedRows_ = job.rows.size() - contained.rows.size();
    if (!contained.refused.empty()) {
        platform::ShowMessage(report_, contained.refused);
    }
    for (const auto& kept : contained.rows) {
        PictureRow row;
        row.id = kept.id;
        row.url = WithStartPassword(kept.url, job.startUrl);
        row.sizeText = kept.sizeText;
        row.savePath = kept.savePath;
        row.state = kept.state;
        row.reason = kept.reason;
        row.awaitingSize = kept.awaitingSize;
        row.keptFolders = keepFolders;
        row.provenance = FileRecord(row.savePath);
        if (row.state == RowState::rowDownloaded && !StillDownloaded(kept)) {
            // Its file went or changed since: the download goes on (the bar
            // continues or accepts only a file Korvel wrote for this URL).
            row.state = RowState::rowPending;
            row.reason.clear();
        }
        flow.Relist(std::move(row));
    }
    scanner::TScanState state;
    for (const auto& visited : job.visited) {
        state.VisitedUrls.push_back({WithStartPassword(visited.url, job.startUrl), visited.page});
    }
    state.VisitedHosts = job.visitedHosts;
    for (const auto& queued : job.queued) {
        state.Queue.push_back({WithStartPassword(queued.url, job.startUrl),
                               WithStartPassword(queued.referer, job.startUrl), queued.depth});
    }
    session_.Scan().SetStartingUrl(job.startUrl);
    if (!prepared) {
        // The rows are back; the crawl stays in the job for the next time.
        heldCrawl_ = job;
        crawlHeld_ = true;
        flow.ResumeSearch(job.startUrl, job.linkCount, scanner::TScanState{});
        return false;
    }
    // A job that stopped crawling or has no queued URL resumes its downloads only, and Resume
    // answers false.
    if (!job.crawling || state.Queue.empty()) {
        // The crawl had ended: its visited list stays for the next capture.
        heldCrawl_ = job;
        heldCrawl_.crawling = false;
        crawlHeld_ = true;
        flow.ResumeSearch(job.startUrl, job.linkCount, scanner::TScanState{});
        return false;
    }
    // Only when the flow accepts the rebuilt scan state is the search marked started and true
    // returned.
    if (!flow.ResumeSearch(job.startUrl, job.linkCount, state)) {
        return false;
    }
    session_.State().Started(SearchState::Clock::now());
    return true;
}

}  // namespace korvel::core
