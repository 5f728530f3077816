#include "downloadbar/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvel::downloadbar {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
// A receive is given at least this much room; less left means a write first.
constexpr std::size_t kLeastRoom = 64 * 1024;
constexpr std::chrono::milliseconds kFlushEvery{200};
// A part held on disk is read into the hash only up to this length: a
// picture's part is far smaller, while reading a huge part (a video of
// gigabytes) would hold its continuation up. Beyond it the digest is unknown.
constexpr std::int64_t kMostHeldToHash = 64 * 1024 * 1024;
}  // namespace

LocalFile::~LocalFile() {
    Close();
}

bool LocalFile::OpenForAppend(const std::string& path) {
    return Open(path, false);
}

bool LocalFile::Create(const std::string& path) {
    return Open(path, true);
}

bool LocalFile::Open(const std::string& path, bool truncate) {
    Close();
    path_ = path;
    failed_ = false;
    error_.clear();
    used_ = 0;
    // Only a plain file is written: a symbolic link in its place could lead
    // outside the save folder, and opening a FIFO would wait for a reader
    // forever (O_NONBLOCK makes that open fail at once instead).
    descriptor_ = ::open(
        path.c_str(),
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (truncate ? O_TRUNC : 0), 0644);
    if (descriptor_ < 0) {
        if (errno == ELOOP || errno == ENXIO) {
            errno = 0;
            Fail("not a regular file:");
        } else {
            Fail("cannot open");
        }
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || ::lseek(descriptor_, 0, SEEK_END) < 0) {
        Fail("cannot open");
    } else if (!S_ISREG(status.st_mode)) {
        errno = 0;
        Fail("not a regular file:");
    }
    if (!failed_ && ::fcntl(descriptor_, F_SETFL, 0) != 0) {
        Fail("cannot open");
    }
    if (failed_) {
        ::close(descriptor_);
        descriptor_ = -1;
        return false;
    }
    size_ = status.st_size;
    hash_.Reset();
    unhashed_ = size_;
    hashLost_ = false;
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
    lastFlush_ = std::chrono::steady_clock::now();
    return true;
}

void LocalFile::Fail(const std::string& what) {
    failed_ = true;
    if (error_.empty()) {
        error_ = what + " \"" + path_ + "\"" +
                 (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    }
}

void LocalFile::HashHeldBytes() {
    if (unhashed_ > kMostHeldToHash) {
        hashLost_ = true;
    } else if (unhashed_ > 0 && !hashLost_) {
        std::string error;
        hashLost_ = !HashFilePrefix(path_, unhashed_, hash_, error);
    }
    unhashed_ = 0;
}

std::string LocalFile::Digest() {
    if (descriptor_ >= 0 || failed_) {
        return "";
    }
    HashHeldBytes();
    if (hashLost_ || hash_.Length() != size_) {
        return "";
    }
    return hash_.Finish();
}

bool LocalFile::Flush() {
    if (used_ > 0) {
        HashHeldBytes();
        hash_.Update(buffer_.get(), used_);
    }
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t wrote = ::write(descriptor_, buffer_.get() + done, used_ - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            Fail("cannot write to");
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    used_ = 0;
    lastFlush_ = std::chrono::steady_clock::now();
    return true;
}

bool LocalFile::Append(const char* data, std::size_t count) {
    if (descriptor_ < 0 || failed_) {
        return false;
    }
    while (count > 0) {
        std::size_t room = 0;
        char* space = Space(room);
        if (space == nullptr) {
            return false;
        }
        const std::size_t part = std::min(room, count);
        std::memcpy(space, data, part);
        used_ += part;
        size_ += static_cast<std::int64_t>(part);
        data += part;
        count -= part;
    }
    return FlushWhenDue();
}

char* LocalFile::Space(std::size_t& room) {
    room = 0;
    if (descriptor_ < 0 || failed_) {
        return nullptr;
    }
    if (kBufferSize - used_ < kLeastRoom && !Flush()) {
        return nullptr;
    }
    room = kBufferSize - used_;
    return buffer_.get() + used_;
}

bool LocalFile::Commit(std::size_t count) {
    if (descriptor_ < 0 || failed_ || count > kBufferSize - used_) {
        return false;
    }
    used_ += count;
    size_ += static_cast<std::int64_t>(count);
    return FlushWhenDue();
}

// A slow transfer reaches the file at least every kFlushEvery, so that a
// program killed mid-way loses little of what it had received.
bool LocalFile::FlushWhenDue() {
    if (std::chrono::steady_clock::now() - lastFlush_ >= kFlushEvery) {
        return Flush();
    }
    return true;
}

bool LocalFile::Close() {
    if (descriptor_ < 0) {
        return !failed_;
    }
    const bool flushed = !failed_ && Flush();
    if (::close(descriptor_) != 0 && flushed) {
        Fail("cannot close");
    }
    descriptor_ = -1;
    return !failed_;
}

void LocalFile::RemoveIfEmpty() {
    struct stat status {};
    // lstat: a symbolic link in the file's place is left alone.
    if (!path_.empty() && ::lstat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size == 0) {
        ::unlink(path_.c_str());
    }
}

}  // namespace korvel::downloadbar
