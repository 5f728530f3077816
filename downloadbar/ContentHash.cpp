/*
 * Computes a SHA-256 digest with OpenSSL's EVP interface, fed by `Update` in pieces and read once
 * by `Finish` as lower-case hex. A `failed_` flag records the first library failure, so later
 * updates are skipped and `Finish` returns "". `Finish` always calls `Reset`, so one object can
 * hash file after file. `HashFilePrefix` reads a file's first bytes into a caller's hash.
 */
#include "downloadbar/ContentHash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace korvel::downloadbar {

// Keeps the EVP context behind a pointer, so the header names no OpenSSL type; `EVP_MD_CTX_new`
// may give null, which `Reset` checks.
struct ContentHash::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

ContentHash::ContentHash() : context_(std::make_unique<Context>()) {
    Reset();
}

ContentHash::~ContentHash() = default;

void ContentHash::Reset() {
    length_ = 0;
    // A missing context or a failed init marks the hash failed until the next `Reset`.
    failed_ =
        context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1;
}

void ContentHash::Update(const char* data, std::size_t count) {
    if (failed_ || count == 0) {
        return;
    }
    failed_ = EVP_DigestUpdate(context_->md, data, count) != 1;
    length_ += static_cast<std::int64_t>(count);
}

std::string ContentHash::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // `failed_` is read here, before `Reset` clears it.
    const bool ok = !failed_ && EVP_DigestFinal_ex(context_->md, digest, &size) == 1;
    // The hash starts again whether or not the digest came out.
    Reset();
    if (!ok) {
        return "";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first, so the byte 0xA7 gives "a7"; SHA-256's 32 bytes give 64 digits.
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0f];
    }
    return text;
}

bool HashFilePrefix(const std::string& path, std::int64_t length, ContentHash& hash,
                    std::string& error) {
    // O_NOFOLLOW refuses a symbolic link as the last path part; O_NONBLOCK keeps the open from
    // waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    std::vector<char> block(256 * 1024);
    std::int64_t left = length;
    while (left > 0) {
        // Never more than is left: a length of 600000 reads 262144, 262144, then 75712 bytes, so
        // `left` ends at exactly zero.
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        const ssize_t count = ::read(fd, block.data(), want);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 is end of file before `length` bytes, named as a short file rather than an
        // I/O error.
        if (count <= 0) {
            error = "cannot read \"" + path + "\"" +
                    (count < 0 ? std::string(": ") + std::strerror(errno)
                               : ": it is shorter than " + std::to_string(length) + " bytes");
            ::close(fd);
            return false;
        }
        hash.Update(block.data(), static_cast<std::size_t>(count));
        left -= count;
    }
    ::close(fd);
    return true;
}

}  // namespace korvel::downloadbar
