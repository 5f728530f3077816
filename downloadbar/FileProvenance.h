#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::downloadbar {

// Where a downloaded file came from: the address that wrote it and the
// validators of the version it holds. It is kept beside the file, so that a
// later run continues a partial file only with the same version of the same
// picture (If-Range), and can tell a file Korvel wrote for an address from
// any other file of that name.
struct FileProvenance {
    std::string url;
    std::string etag;          // as the server sent it, quotes included; "" when none
    std::string lastModified;  // the Last-Modified date as sent; "" when none
    std::optional<std::int64_t> totalLength;  // the whole file's length, when announced
    // Where the address's redirects led, whose file this is; "" when the
    // address answered itself (and in records written before redirects
    // were followed).
    std::string finalUrl = {};
    // The SHA-256 of the whole file (64 lower-case hex digits) as it was
    // written, with totalLength its length; "" while the file is partial,
    // and in records written before files were hashed. Later searches find
    // the pictures already saved by it.
    std::string sha256 = {};

    bool operator==(const FileProvenance&) const = default;
};

// Where a record is kept: the file's extended attributes "user.korvel.url",
// "user.korvel.etag", "user.korvel.last-modified", "user.korvel.length",
// "user.korvel.final-url" and "user.korvel.sha256",
// or, where the file system takes none, the side file ".NAME.korvel" in the
// file's folder.
enum class ProvenanceStore { Attributes, SideFile };

// The record kept for `path` (attributes first, then the side file), or
// nothing when there is none or it cannot be read.
std::optional<FileProvenance> ReadProvenance(const std::string& path);

// Keeps `record` for `path`, replacing any older one. Attributes are tried
// first unless `store` asks for the side file. Returns "" or why the record
// could not be kept. Fields holding control characters are refused.
std::string WriteProvenance(const std::string& path, const FileProvenance& record,
                            ProvenanceStore store = ProvenanceStore::Attributes);

// Forgets the record of `path`, in both places.
void RemoveProvenance(const std::string& path);

// The side file that holds the record of `path` when attributes cannot.
std::string ProvenanceSideFile(const std::string& path);

// True when the record of `path` says Korvel wrote it for `url`.
bool WrittenFor(const std::string& path, const std::string& url);

}  // namespace korvel::downloadbar
