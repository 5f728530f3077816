#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace korvel::downloadbar {

// The SHA-256 of a file's bytes, fed as they go to the file, so that the
// file is never read a second time to learn it (OpenSSL's libcrypto).
class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    // Starts again with no bytes.
    void Reset();
    void Update(const char* data, std::size_t count);
    // The digest of the bytes fed, as 64 lower-case hex digits; "" when the
    // library failed. The hash then starts again.
    std::string Finish();
    // Bytes fed since the last start.
    std::int64_t Length() const { return length_; }

private:
    struct Context;
    std::unique_ptr<Context> context_;
    std::int64_t length_ = 0;
    bool failed_ = false;
};

// What a download left in its file: the SHA-256 of the whole file and its
// length (hash "" when unknown: nothing left, or a part that could not be
// read), and whether this download wrote the file's bytes, wholly or in
// part, into a file of Korvel's own (false for a file left as it was).
struct SavedContent {
    std::string sha256;
    std::int64_t length = 0;
    bool written = false;
};

// The SHA-256 of the first `length` bytes of the plain file `path` fed into
// `hash` (read once, in blocks); false with `error` naming the file when it
// cannot be read or holds fewer bytes.
bool HashFilePrefix(const std::string& path, std::int64_t length, ContentHash& hash,
                    std::string& error);

}  // namespace korvel::downloadbar
