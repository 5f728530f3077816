/*
 * Keeps a `FileProvenance` record with a downloaded file in one of two stores: user extended
 * attributes on the file, or a hidden side file ".NAME.korvel" beside it. Reading tries the
 * attributes first, then the side file. Either store yields a record only when it holds a
 * non-empty url. Writing refuses control characters. It tries attributes and deletes the side file
 * on success; otherwise it clears the attributes and writes the side file by temporary file and
 * rename. Attribute calls use the l-variants, so they act on a symbolic link itself rather than
 * its target.
 */
#include "downloadbar/FileProvenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace korvel::downloadbar {

namespace {

constexpr const char* kUrl = "user.korvel.url";
constexpr const char* kEtag = "user.korvel.etag";
constexpr const char* kLastModified = "user.korvel.last-modified";
constexpr const char* kLength = "user.korvel.length";
constexpr const char* kFinalUrl = "user.korvel.final-url";
constexpr const char* kSha256 = "user.korvel.sha256";
// Largest attribute value read. A longer value makes `lgetxattr` fail, so that field reads as
// absent.
constexpr std::size_t kMaxField = 16 * 1024;

bool HasControl(const std::string& text) {
    for (const char c : text) {
        // Bytes below 0x20 and DEL. A newline in a value would split a side-file line.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// A digest as Korvel writes it; anything else is no digest at all.
std::string Digest(std::string text) {
    // Exactly 64 lower-case hex digits; upper-case or shorter text reads as no digest.
    const bool hex = text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                     });
    return hex ? text : "";
}

std::optional<std::int64_t> ParseLength(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, trailing characters, overflow and negatives give no length: "12x" and "-5" are
    // both refused.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// One attribute of the file itself (never of a symbolic link's target).
std::optional<std::string> GetAttribute(const std::string& path, const char* name) {
    std::string value(kMaxField, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

std::optional<FileProvenance> ReadAttributes(const std::string& path) {
    auto url = GetAttribute(path, kUrl);
    // Without a url the other attributes are ignored and the side file gets its turn.
    if (!url || url->empty()) {
        return std::nullopt;
    }
    FileProvenance record;
    record.url = std::move(*url);
    record.etag = GetAttribute(path, kEtag).value_or("");
    record.lastModified = GetAttribute(path, kLastModified).value_or("");
    record.totalLength = ParseLength(GetAttribute(path, kLength).value_or(""));
    record.finalUrl = GetAttribute(path, kFinalUrl).value_or("");
    record.sha256 = Digest(GetAttribute(path, kSha256).value_or(""));
    return record;
}

void RemoveAttributes(const std::string& path) {
    for (const char* name : {kUrl, kEtag, kLastModified, kLength, kFinalUrl, kSha256}) {
        ::lremovexattr(path.c_str(), name);
    }
}

// Every field in its attribute; an empty field removes the attribute.
bool WriteAttributes(const std::string& path, const FileProvenance& record) {
    // An unknown length becomes "", which removes the attribute below.
    const std::string length = record.totalLength ? std::to_string(*record.totalLength) : "";
    const std::pair<const char*, const std::string*> fields[] = {
        {kEtag, &record.etag},
        {kLastModified, &record.lastModified},
        {kLength, &length},
        {kFinalUrl, &record.finalUrl},
        {kSha256, &record.sha256},
        {kUrl, &record.url},  // last: a record without its address is no record
    };
    for (const auto& [name, value] : fields) {
        // An empty field removes the attribute, so a value left from an older record cannot
        // outlive it.
        if (value->empty()) {
            ::lremovexattr(path.c_str(), name);
        } else if (::lsetxattr(path.c_str(), name, value->data(), value->size(), 0) != 0) {
            // A failed set stops at once and reports false, so `WriteProvenance` falls back to the
            // side file.
            return false;
        }
    }
    return true;
}

std::string ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return "";
    }
    struct stat status {};
    std::string text;
    // Only regular files up to 65536 bytes are read, with a single read; anything else reads as
    // "".
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= 4 * 16 * 1024) {
        text.resize(static_cast<std::size_t>(status.st_size));
        const ssize_t count = ::read(fd, text.data(), text.size());
        text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    ::close(fd);
    return text;
}

std::optional<FileProvenance> ReadSideFile(const std::string& path) {
    const std::string text = ReadSmallFile(ProvenanceSideFile(path));
    FileProvenance record;
    std::size_t start = 0;
    while (start < text.size()) {
        // Splits at newlines; a last line without one is read too. The value runs from the first
        // '=', so it may hold '='. Unknown keys and lines without '=' are ignored, and a repeated
        // key keeps its last value.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "url") {
            record.url = value;
        } else if (key == "etag") {
            record.etag = value;
        } else if (key == "last-modified") {
            record.lastModified = value;
        } else if (key == "length") {
            record.totalLength = ParseLength(value);
        } else if (key == "final-url") {
            record.finalUrl = value;
        } else if (key == "sha256") {
            record.sha256 = Digest(value);
        }
    }
    // Same rule as the attributes: no url, no record.
    if (record.url.empty()) {
        return std::nullopt;
    }
    return record;
}

// Written to a private temporary file and renamed over the side file, so
// that a reader never sees half a record.
std::string WriteSideFile(const std::string& path, const FileProvenance& record) {
    // The url always goes first; other fields are written only when set, matching what
    // `ReadSideFile` accepts.
    std::string text = "url=" + record.url + "\n";
    if (!record.etag.empty()) {
        text += "etag=" + record.etag + "\n";
    }
    if (!record.lastModified.empty()) {
        text += "last-modified=" + record.lastModified + "\n";
    }
    if (record.totalLength) {
        text += "length=" + std::to_string(*record.totalLength) + "\n";
    }
    if (!record.finalUrl.empty()) {
        text += "final-url=" + record.finalUrl + "\n";
    }
    if (!record.sha256.empty()) {
        text += "sha256=" + record.sha256 + "\n";
    }
    const std::string side = ProvenanceSideFile(path);
    std::string temporary = side + ".XXXXXX";
    // `mkstemp` replaces the X's in place, so `temporary` then holds the real name used for rename
    // and unlink.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return "cannot create \"" + side + "\": " + std::strerror(errno);
    }
    std::size_t done = 0;
    bool failed = false;
    // Partial writes continue from `done`; EINTR is retried.
    while (done < text.size() && !failed) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EINTR) {
            failed = true;
        }
    }
    // Taken before `close`, which may change errno.
    const std::string reason = std::strerror(errno);
    failed = ::close(fd) != 0 || failed;
    // The rename replaces any older side file in one step. On any failure the temporary file is
    // removed, and the old side file stays.
    if (failed || ::rename(temporary.c_str(), side.c_str()) != 0) {
        const std::string why = failed ? reason : std::strerror(errno);
        ::unlink(temporary.c_str());
        return "cannot write \"" + side + "\": " + why;
    }
    return "";
}

}  // namespace

std::string ProvenanceSideFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The folder keeps its slash: "a/b.jpg" gives "a/.b.jpg.korvel", and "b.jpg" gives
    // ".b.jpg.korvel".
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".korvel";
}

std::optional<FileProvenance> ReadProvenance(const std::string& path) {
    // Attributes win; the side file is read only when they hold no url.
    if (auto record = ReadAttributes(path)) {
        return record;
    }
    return ReadSideFile(path);
}

std::string WriteProvenance(const std::string& path, const FileProvenance& record,
                            ProvenanceStore store) {
    // `totalLength` is a number and needs no check; every text field does.
    if (record.url.empty() || HasControl(record.url) || HasControl(record.etag) ||
        HasControl(record.lastModified) || HasControl(record.finalUrl) ||
        HasControl(record.sha256)) {
        return "the origin of \"" + path + "\" holds control characters or no address";
    }
    if (store == ProvenanceStore::Attributes && WriteAttributes(path, record)) {
        ::unlink(ProvenanceSideFile(path).c_str());
        return "";
    }
    // The file system takes no attributes (or was not asked to): the side file.
    RemoveAttributes(path);
    return WriteSideFile(path, record);
}

void RemoveProvenance(const std::string& path) {
    RemoveAttributes(path);
    ::unlink(ProvenanceSideFile(path).c_str());
}

// Compares only the address the record was written for, not `finalUrl`.
bool WrittenFor(const std::string& path, const std::string& url) {
    const auto record = ReadProvenance(path);
    return record && record->url == url;
}

}  // namespace korvel::downloadbar
