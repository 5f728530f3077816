#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "downloadbar/FileProvenance.h"

namespace korvel::core {

// A row's state, which is also its image in the list.
enum class RowState { rowPending = 0, rowDownloaded = 1, rowFailed = 2 };

const char* RowStateName(RowState state);  // "pending", "downloaded", "failed"

// A row's provenance record, used as an optional one. Most rows of a long
// list have none (nothing downloaded yet), so the record is held apart and
// shared by the copies of the row instead of taking its room (112 bytes) in
// every row. A record is never changed in place: a new one replaces it.
class RowProvenance {
public:
    // Implicit, as std::optional's: a row takes a record, an optional one or
    // std::nullopt.
    RowProvenance() = default;
    RowProvenance(std::nullopt_t) {}
    RowProvenance(const downloadbar::FileProvenance& record)
        : record_(std::make_shared<const downloadbar::FileProvenance>(record)) {}
    RowProvenance(const std::optional<downloadbar::FileProvenance>& record)
        : record_(record ? std::make_shared<const downloadbar::FileProvenance>(*record) : nullptr) {
    }

    bool has_value() const { return record_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // Only with a record, as with std::optional.
    const downloadbar::FileProvenance& operator*() const { return *record_; }
    const downloadbar::FileProvenance* operator->() const { return record_.get(); }
    void reset() { record_.reset(); }

    // Equal when both have none or both have equal records.
    bool operator==(const RowProvenance& other) const {
        return record_ == other.record_ || (record_ && other.record_ && *record_ == *other.record_);
    }

private:
    std::shared_ptr<const downloadbar::FileProvenance> record_;
};

// One found picture: a row of the list.
struct PictureRow {
    std::uint64_t key = 0;  // identity in the store, given by PictureRows::Add
    std::string id;         // decimal LinkCount when the link was reported
    std::string url;        // the found URL as the scanner reported it
    std::string sizeText;   // Content-Length of the HEAD answer, "-1" without one, "0" on failure
    std::string savePath;   // SaveDirectory + "/" + the file name
    RowState state = RowState::rowPending;
    std::string reason;  // why the row failed, when known, or why it was skipped for its pixels
    // Listed, its size question not answered yet: the size text and save
    // path are still empty, and no download pass takes the row.
    bool awaitingSize = false;
    // Its save path lies in the site's folders inside the save folder
    // (KeepFolders), made when the picture is downloaded.
    bool keptFolders = false;
    // While a pass downloads the row: the bytes in so far and the bytes
    // expected (0 while unknown).
    bool downloading = false;
    std::int64_t received = 0;
    std::int64_t expected = 0;
    // Where the file at the save path came from (address and validators),
    // as kept beside it: set when the row takes a file of an earlier run
    // and after each download of the row; none while no file is Korvel's.
    RowProvenance provenance;
    // What this search's size request learned of the picture: the address
    // it answered from after redirects, its validators and its length. None
    // while unknown (no answer yet, a job reopened later, a single fetch);
    // with it a download needs no question of its own before the GET.
    RowProvenance remote;
    // A thumbnail: the URL of the full-size picture it stands for (the
    // picture its link leads to, or the main picture of its photo page);
    // empty for any other picture.
    std::string fullSizeUrl;
    // With SkipDuplicates: the kept file whose bytes the row's picture
    // repeats (saved earlier in the search, or a recorded file of the save
    // folder). The row is done and its own file was not kept; "" otherwise.
    std::string duplicateOf;
    // The picture's width and height in pixels as its first bytes told
    // them (asked only with a pixel minimum); 0 while unknown.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Smaller than the pixel minimum when its size came: no pass downloads
    // it, and the reason says by how much. It stays pending.
    bool belowPixels = false;
};

}  // namespace korvel::core
