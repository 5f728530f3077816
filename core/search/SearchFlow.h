#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/rows/PictureRows.h"
#include "core/rows/PictureTypes.h"
#include "core/rows/SavePaths.h"
#include "core/search/SizeRequest.h"
#include "core/search/SizeWorkers.h"
#include "core/settings/Settings.h"
#include "scanner/HttpScan.h"
#include "scanner/ScanState.h"

namespace korvel::core {

// The search of the main window without the window: starting a search from
// the URL box text, and turning every link the scanner reports into a
// picture row when its file name carries the chosen type. Main thread.
//
// A matching link becomes a row at once (ID and URL); its size is asked by
// the size workers, and the answer fills the size text and the save path
// (and what the download may take as known); a picture that the answer
// finds missing (SizeAnswer::failed: 404, 410, no answer ...) makes the
// row failed with the server's answer as its reason.
// The save path is chosen when the link is reported, so the rows get the
// same IDs, order, sizes and save paths as when every size is asked before
// the next link, only sooner. With no size workers, the size is asked right
// there, one link after another, and the row is added whole.
//
// The owner routes the scanner's OnLinkFound to LinkFound (the command line
// also prints the event, so the flow does not take the slot for itself).
class SearchFlow {
public:
    SearchFlow(scanner::THttpScan& scan, const Settings& settings, SizeRequest& sizes,
               PictureRows& rows, int sizeWorkers = SizeWorkers::kDefaultWorkers);

    // The type box text (see TypeChoice); read at every reported link.
    void SetTypeText(std::string text) {
        types_ = TypeChoice(text);
        typeText_ = std::move(text);
    }
    const std::string& TypeText() const { return typeText_; }
    // What is wrong with the type box text, "" when nothing is: a search
    // with it would list nothing, so the front ends say so and do not start.
    const std::string& TypeProblem() const { return types_.Problem(); }

    // Search start: puts "http://" in front of a URL without "://", hands
    // the Level, Classic, LargestSrcsetOnly, NextPages and FullSizeOnly
    // settings to the scanner and
    // starts it; once started, empties the list (dropping the size
    // questions of its rows). `urlText` is the URL box text and receives
    // what the box shows afterwards (the scanner's StartingUrl on success).
    // False when the scanner refused: a bad address or a search that still
    // runs leaves the rows as they are.
    bool StartSearch(std::string& urlText);

    // The scanner reported `urlFound`: count it, add a row when its file
    // name carries the type (and ask the server for its size), and update
    // the status text. A link in a picture's place (`hrefOrSrc` 'S') whose
    // name does not say its type (see MayBeUnnamedPicture) is asked by HEAD
    // unless the scanner keeps the classic rules, and listed when the
    // answer's Content-Type is a picture of the type. True when its name
    // made a row at once.
    bool LinkFound(const std::string& urlFound, char hrefOrSrc = ' ');
    // The scanner found that `thumbnailUrl`, reported next, is a thumbnail
    // of `fullSizeUrl`: its row names it.
    void FullSizeFound(const std::string& thumbnailUrl, const std::string& fullSizeUrl);

    // Rows whose size has not come yet. The scan's end (OnWorking false)
    // may come before the last answers.
    std::size_t SizesPending() const { return workers_ ? workers_->Pending() : 0; }
    // Drops the size questions not answered yet: their rows keep an empty
    // size and save path, and stay awaiting their size.
    void CancelSizes();

    // Empties the list and forgets the last search's names and count, as a
    // start does (a job about to be relisted in a window that searched).
    void ClearSearch();
    // Going on with a search of a job: the rows are relisted one by one
    // (Relist), then the scanner goes on from `state` with the count of
    // links at `linkCount`. False when the scanner refused (its message
    // was shown) or there is nothing left to crawl.
    bool ResumeSearch(const std::string& startUrl, int linkCount, const scanner::TScanState& state);
    // Adds a row of a job as it was, its save path kept for its URL; a row
    // still awaiting its size asks for it again.
    void Relist(PictureRow row);
    // The save path chosen for a row whose size has not come yet ("" when
    // none), so that a job keeps it for the row's URL.
    std::string PendingSavePath(std::uint64_t key) const;

    int LinkCount() const { return linkCount_; }
    const Settings& GetSettings() const { return settings_; }
    const std::string& StatusText() const { return statusText_; }
    // Called with every new status text.
    std::function<void(const std::string& text)> OnStatusText;

private:
    // SaveDirectory + "/" + name, made distinct from every save path given
    // since the search started ("a.jpg", then "a(2).jpg") and from every
    // file in the folder that Korvel did not write for `url`.
    std::string DistinctSavePath(const std::string& folder, const std::string& name,
                                 const std::string& url);
    // A row of `urlFound` and the save path that its size answer brings.
    PictureRow MakeRow(const std::string& urlFound, const std::string& name, std::string& savePath);
    // Keep-folders naming of a new row: its save path below the host and
    // path folders, or a failed row with the reason.
    void KeepFolders(PictureRow& row, const std::string& folder, std::string& savePath);
    void FillRow(std::uint64_t key, const std::string& savePath, const SizeAnswer& answer);
    // Asks the server what `urlFound` is; a row when it is a picture of the type.
    void AskUnnamedPicture(const std::string& urlFound, const std::string& name,
                           const std::string& fullSizeUrl);
    void AddUnnamedPicture(const std::string& id, const std::string& urlFound,
                           const std::string& name, const SizeAnswer& answer,
                           const std::string& fullSizeUrl);
    // The gallery settings handed to the scanner at a start or resume.
    void ApplyGallerySettings();

    scanner::THttpScan& scan_;
    const Settings& settings_;
    SizeRequest& sizes_;
    PictureRows& rows_;
    std::unique_ptr<SizeWorkers> workers_;  // none: sizes asked one at a time
    std::string typeText_ = "jpg";
    TypeChoice types_{"jpg"};
    int linkCount_ = 0;
    char activityChar_ = '\0';  // no value before the first link of the run
    std::string statusText_;
    std::set<std::string> savePaths_;
    std::map<std::uint64_t, std::string> pendingSavePaths_;  // rows awaiting their size
    FolderListing listing_;  // the save folders as this search first saw them
    // Thumbnails named by the scanner whose link has not come yet (it comes
    // right after).
    std::map<std::string, std::string> fullSizeOf_;
};

}  // namespace korvel::core
