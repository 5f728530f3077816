#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // Hands what is buffered to the file now; false when the write failed.
    bool Flush();
    // Bytes in the file, counting those still in the buffer.
    std::int64_t Size() const { return size_; }
    bool IsOpen() const { return descriptor_ >= 0; }
    // Writes what is buffered and closes; false when any write failed.
    bool Close();
    // Deletes the file when it holds nothing (call after Close).
    void RemoveIfEmpty();

    // What failed, naming the file.
    const std::string& Error() const { return error_; }

private:
    bool Open(const std::string& path, bool truncate);
    void Fail(const std::string& what);

    int descriptor_ = -1;
    std::string path_;
    std::int64_t size_ = 0;
    std::vector<char> buffer_;
    std::chrono::steady_clock::time_point lastFlush_;
    bool failed_ = false;
    std::string error_;
};

}  // namespace korvel::downloadbar
