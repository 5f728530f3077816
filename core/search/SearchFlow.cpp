#include "core/search/SearchFlow.h"

#include "core/downloads/PassRules.h"
#include "core/rows/FoundLink.h"
#include "core/rows/KeptFolders.h"
#include "core/rows/SavePaths.h"
#include "core/settings/OptionTable.h"
#include "scanner/UrlMasking.h"

namespace korvel::core {

namespace {

// What the size answer tells of the row's picture: its size, what the
// download may take as known, and, when the picture cannot be had, the
// failure with the server's answer as its reason. A row that failed
// already (no usable file name) keeps its own reason.
// The picture's width and height, when told, may skip it for the pixel
// minimum.
void TakeSizeAnswer(PictureRow& row, const SizeAnswer& answer, const PixelMinimum& minimum) {
    row.sizeText = answer.sizeText;
    row.remote = answer.remote;
    row.width = answer.width;
    row.height = answer.height;
    if (answer.failed && row.state == RowState::rowPending) {
        row.state = RowState::rowFailed;
        row.reason = answer.error;
    }
    ApplyPixelMinimum(row, minimum);
}

// The seconds one page fetch may take, as the option table reads them; a
// value it refuses gives the default, as korvel-cli's check would.
void ApplyPageTimeout(scanner::THttpScan& scan, const Settings& settings) {
    const OptionRow& row = SettingRow(Settings::kPageTimeout);
    const auto seconds = ParseWholeNumber(
        settings.ReadString(Settings::kSection, Settings::kPageTimeout, ""), row.low, row.high);
    scan.SetTimeOut(static_cast<int>(seconds.value_or(std::stoll(row.defaultText))));
}

}  // namespace

SearchFlow::SearchFlow(scanner::THttpScan& scan, const Settings& settings, SizeRequest& sizes,
                       PictureRows& rows, int sizeWorkers)
    : scan_(scan), settings_(settings), sizes_(sizes), rows_(rows) {
    if (sizeWorkers > 0) {
        workers_ = std::make_unique<SizeWorkers>(rows_.GetDispatcher(), sizes_, sizeWorkers);
    }
}

bool SearchFlow::StartSearch(std::string& urlText) {
    if (urlText.find("://") == std::string::npos) {
        urlText = "http://" + urlText;
    }
    // The scanner ignores depths below 1, so a missing Level keeps the last.
    scan_.SetDepthSearchLevel(settings_.ReadInteger(Settings::kSection, Settings::kLevel, -1));
    scan_.SetClassic(settings_.ReadInteger(Settings::kSection, Settings::kClassic, 0) != 0);
    scan_.SetLargestSrcsetOnly(
        settings_.ReadInteger(Settings::kSection, Settings::kLargestSrcsetOnly, 0) != 0);
    ApplyPageTimeout(scan_, settings_);
    ApplyGallerySettings();
    // The list is emptied only once the start is made: a typo or a start
    // refused while a search runs never loses the rows found. The scanner
    // reports no link from within the start, so no new row is lost either.
    if (!scan_.StartWithUrl(urlText)) {
        return false;
    }
    ClearSearch();
    urlText = scan_.StartingUrl();
    return true;
}

void SearchFlow::ApplyGallerySettings() {
    // A value below 0 is ignored by the scanner, as a missing one keeps 200.
    scan_.SetNextPages(settings_.ReadInteger(Settings::kSection, Settings::kNextPages, 200));
    scan_.SetFullSizeOnly(settings_.ReadInteger(Settings::kSection, Settings::kFullSizeOnly, 0) !=
                          0);
}

void SearchFlow::FullSizeFound(const std::string& thumbnailUrl, const std::string& fullSizeUrl) {
    fullSizeOf_[thumbnailUrl] = fullSizeUrl;
}

void SearchFlow::ClearSearch() {
    fullSizeOf_.clear();
    rows_.Clear();
    CancelSizes();
    pendingSavePaths_.clear();
    linkCount_ = 0;
    savePaths_.clear();
    listing_.Clear();
}

void SearchFlow::CancelSizes() {
    if (workers_) {
        workers_->Cancel();
    }
}

bool SearchFlow::LinkFound(const std::string& urlFound, char hrefOrSrc) {
    ++linkCount_;
    std::string fullSizeUrl;
    if (const auto thumbnail = fullSizeOf_.find(urlFound); thumbnail != fullSizeOf_.end()) {
        fullSizeUrl = std::move(thumbnail->second);
        fullSizeOf_.erase(thumbnail);
    }
    const std::string name = UrlFileName(urlFound);
    const bool matches = MatchesType(name, types_);
    if (!matches) {
        if (hrefOrSrc == 'S' && !scan_.Classic() && MayBeUnnamedPicture(urlFound)) {
            AskUnnamedPicture(urlFound, SaveFileName(urlFound), fullSizeUrl);
        }
    } else {
        std::string savePath;
        PictureRow row = MakeRow(urlFound, SaveFileName(urlFound), savePath);
        row.fullSizeUrl = std::move(fullSizeUrl);
        if (workers_) {
            row.awaitingSize = true;
            const auto key = rows_.Add(std::move(row));
            pendingSavePaths_[key] = savePath;
            workers_->Ask(urlFound, [this, key, savePath](const SizeAnswer& answer) {
                FillRow(key, savePath, answer);
            });
        } else {
            TakeSizeAnswer(row, sizes_.Ask(urlFound), ReadPixelMinimum(settings_));
            row.savePath = std::move(savePath);
            rows_.Add(std::move(row));
        }
    }
    activityChar_ = NextActivityChar(activityChar_);
    // A password in the link's address is not shown.
    statusText_ = SearchStatusText(activityChar_, linkCount_, scanner::MaskUrlPasswords(urlFound));
    if (OnStatusText) {
        OnStatusText(statusText_);
    }
    return matches;
}

PictureRow SearchFlow::MakeRow(const std::string& urlFound, const std::string& name,
                               std::string& savePath) {
    PictureRow row;
    row.id = std::to_string(linkCount_);
    row.url = urlFound;
    // Read for every link, so that a changed folder applies from the next one.
    const std::string folder =
        settings_.ReadString(Settings::kSection, Settings::kSaveDirectory, "");
    if (settings_.ReadInteger(Settings::kSection, Settings::kKeepFolders, 0) != 0) {
        KeepFolders(row, folder, savePath);
        return row;
    }
    if (IsSafeFileName(name)) {
        savePath = DistinctSavePath(folder, name, urlFound);
        // A file this address wrote in an earlier run: its record goes with the row.
        row.provenance = FileRecord(savePath);
    } else {
        // ".." or an empty name would save outside the folder or onto it.
        savePath = folder + "/" + name;
        row.state = RowState::rowFailed;
        row.reason = "no usable file name in " + urlFound;
    }
    return row;
}

// The row's place below the site's host and folders in the save folder.
void SearchFlow::KeepFolders(PictureRow& row, const std::string& folder, std::string& savePath) {
    const auto kept = KeptFolderPathFor(folder, row.url);
    if (!kept.error.empty()) {
        savePath = folder + "/" + UrlFileName(row.url);
        row.state = RowState::rowFailed;
        row.reason = kept.error;
        return;
    }
    savePath = DistinctSavePath(kept.folder, kept.name, row.url);
    row.keptFolders = true;
    row.provenance = FileRecord(savePath);
}

bool SearchFlow::ResumeSearch(const std::string& startUrl, int linkCount,
                              const scanner::TScanState& state) {
    linkCount_ = linkCount;
    scan_.SetStartingUrl(startUrl);
    scan_.SetDepthSearchLevel(settings_.ReadInteger(Settings::kSection, Settings::kLevel, -1));
    scan_.SetClassic(settings_.ReadInteger(Settings::kSection, Settings::kClassic, 0) != 0);
    scan_.SetLargestSrcsetOnly(
        settings_.ReadInteger(Settings::kSection, Settings::kLargestSrcsetOnly, 0) != 0);
    ApplyPageTimeout(scan_, settings_);
    ApplyGallerySettings();
    return !state.Queue.empty() && scan_.StartWithState(state);
}

void SearchFlow::Relist(PictureRow row) {
    std::string savePath = row.savePath;
    if (!savePath.empty()) {
        savePaths_.insert(savePath);
    }
    if (!row.awaitingSize) {
        rows_.Add(std::move(row));
        return;
    }
    const std::string url = row.url;
    row.savePath.clear();
    if (!workers_) {
        TakeSizeAnswer(row, sizes_.Ask(url), ReadPixelMinimum(settings_));
        row.savePath = std::move(savePath);
        row.awaitingSize = false;
        rows_.Add(std::move(row));
        return;
    }
    const auto key = rows_.Add(std::move(row));
    pendingSavePaths_[key] = savePath;
    workers_->Ask(
        url, [this, key, savePath](const SizeAnswer& answer) { FillRow(key, savePath, answer); });
}

std::string SearchFlow::PendingSavePath(std::uint64_t key) const {
    const auto found = pendingSavePaths_.find(key);
    return found == pendingSavePaths_.end() ? "" : found->second;
}

// Main thread: the answer completes the row, if it is still listed.
void SearchFlow::FillRow(std::uint64_t key, const std::string& savePath, const SizeAnswer& answer) {
    pendingSavePaths_.erase(key);
    rows_.Update(key, [&](PictureRow& row) {
        TakeSizeAnswer(row, answer, ReadPixelMinimum(settings_));
        row.savePath = savePath;
        row.awaitingSize = false;
    });
}

void SearchFlow::AskUnnamedPicture(const std::string& urlFound, const std::string& name,
                                   const std::string& fullSizeUrl) {
    const std::string id = std::to_string(linkCount_);
    if (!workers_) {
        AddUnnamedPicture(id, urlFound, name, sizes_.Ask(urlFound), fullSizeUrl);
        return;
    }
    workers_->Ask(urlFound, [this, id, urlFound, name, fullSizeUrl](const SizeAnswer& answer) {
        AddUnnamedPicture(id, urlFound, name, answer, fullSizeUrl);
    });
}

// Main thread: the row comes with the answer, whole; an answer that is no
// picture of the type (an error page, a page, a script) makes none.
void SearchFlow::AddUnnamedPicture(const std::string& id, const std::string& urlFound,
                                   const std::string& name, const SizeAnswer& answer,
                                   const std::string& fullSizeUrl) {
    const std::string extension = PictureExtensionOfContentType(answer.contentType);
    if (extension.empty() ||
        !(types_.Matches(extension) || (extension == "jpg" && types_.Matches("jpeg")) ||
          (extension == "tif" && types_.Matches("tiff")))) {
        return;
    }
    PictureRow row;
    row.id = id;
    row.url = urlFound;
    row.fullSizeUrl = fullSizeUrl;
    TakeSizeAnswer(row, answer, ReadPixelMinimum(settings_));
    const std::string folder =
        settings_.ReadString(Settings::kSection, Settings::kSaveDirectory, "");
    if (IsSafeFileName(name)) {
        row.savePath = DistinctSavePath(folder, UnnamedPictureFileName(name, extension), urlFound);
        row.provenance = FileRecord(row.savePath);
    } else {
        row.savePath = folder + "/" + name;
        row.state = RowState::rowFailed;
        row.reason = "no usable file name in " + urlFound;
    }
    rows_.Add(std::move(row));
}

std::string SearchFlow::DistinctSavePath(const std::string& folder, const std::string& name,
                                         const std::string& url) {
    std::string path = FreeSavePath(
        folder, name, url,
        [this](const std::string& candidate) { return savePaths_.count(candidate) != 0; },
        &listing_);
    savePaths_.insert(path);
    return path;
}

}  // namespace korvel::core
