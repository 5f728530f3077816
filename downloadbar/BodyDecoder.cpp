#include "downloadbar/BodyDecoder.h"

#include <zlib.h>

namespace korvel::downloadbar {

namespace {

constexpr std::size_t kOutput = 64 * 1024;

}  // namespace

struct BodyDecoder::Stream {
    z_stream z{};
    bool ready = false;
    char output[kOutput];
};

bool BodyDecoder::Supports(const std::string& coding) {
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate";
}

BodyDecoder::BodyDecoder(const std::string& coding) : stream_(std::make_unique<Stream>()) {
    // 32 added to the window bits: a zlib or a gzip header, whichever comes
    // (servers send both for "deflate").
    const int bits = coding == "deflate" ? 15 + 32 : 15 + 16;
    stream_->ready = inflateInit2(&stream_->z, bits) == Z_OK;
    if (!stream_->ready) {
        error_ = "the decoder could not start";
    }
}

BodyDecoder::~BodyDecoder() {
    if (stream_->ready) {
        inflateEnd(&stream_->z);
    }
}

bool BodyDecoder::Decode(const char* data, std::size_t count, const Sink& sink) {
    if (!stream_->ready) {
        return false;
    }
    z_stream& z = stream_->z;
    if (finished_ && count > 0) {
        error_ = "bytes follow the end of the coded body";
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(count);
    // Until the input is used up and zlib holds back no output.
    do {
        z.next_out = reinterpret_cast<Bytef*>(stream_->output);
        z.avail_out = static_cast<uInt>(kOutput);
        const int code = inflate(&z, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            error_ = z.msg != nullptr ? z.msg : "the coded body is damaged";
            return false;
        }
        const std::size_t produced = kOutput - z.avail_out;
        if (produced > 0 && !sink(stream_->output, produced)) {
            return false;
        }
        finished_ = code == Z_STREAM_END;
        if (code == Z_BUF_ERROR && produced == 0) {
            break;  // it needs more input than this piece holds
        }
    } while (!finished_ && (z.avail_in > 0 || z.avail_out == 0));
    if (finished_ && z.avail_in > 0) {
        error_ = "bytes follow the end of the coded body";
        return false;
    }
    return true;
}

}  // namespace korvel::downloadbar
