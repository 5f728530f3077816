#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "downloadbar/ContentHash.h"

namespace korvel::downloadbar {

// The file a download writes: opened to append (resuming what is there)
// or created afresh, written through a buffer, and closed with every
// write checked, so that a full disk is a failed download and never a
// silently short file.
class LocalFile {
public:
    LocalFile() = default;
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Opens `path` for appending, creating it when missing; Size() is then
    // the length already there.
    bool OpenForAppend(const std::string& path);
    // Creates `path`, or empties it when it exists.
    bool Create(const std::string& path);

    bool Append(const char* data, std::size_t count);
    // Room at the end of the buffer (written out first when little is left),
    // for a receive to fill in place; Commit then takes what it filled.
    // Null when the file is not open or a write failed.
    char* Space(std::size_t& room);
    bool Commit(std::size_t count);
    // Hands what is buffered to the file now; false when the write failed.
    bool Flush();
    // Bytes in the file, counting those still in the buffer.
    std::int64_t Size() const { return size_; }
    bool IsOpen() const { return descriptor_ >= 0; }
    // Writes what is buffered and closes; false when any write failed.
    bool Close();
    // After Close: the SHA-256 of the whole file, from the bytes as they
    // were written; a file opened with bytes in it has those read once,
    // before the first new byte goes in (or here, when none came). "" when
    // they could not be read, or were more than 64 MiB.
    std::string Digest();
    // Deletes the file when it holds nothing (call after Close).
    void RemoveIfEmpty();

    // What failed, naming the file.
    const std::string& Error() const { return error_; }

private:
    bool Open(const std::string& path, bool truncate);
    void Fail(const std::string& what);
    // Writes the buffer out when kFlushEvery has passed since the last time.
    bool FlushWhenDue();
    // The bytes the file held when it was opened go into the hash first.
    void HashHeldBytes();

    int descriptor_ = -1;
    std::string path_;
    std::int64_t size_ = 0;
    std::unique_ptr<char[]> buffer_;  // allocated on first use, kept for the next file
    std::size_t used_ = 0;
    std::chrono::steady_clock::time_point lastFlush_;
    bool failed_ = false;
    std::string error_;
    ContentHash hash_;           // of the bytes written out, from the file's start
    std::int64_t unhashed_ = 0;  // bytes at the start not yet in the hash
    bool hashLost_ = false;      // they could not be read: the digest is unknown
};

}  // namespace korvel::downloadbar
