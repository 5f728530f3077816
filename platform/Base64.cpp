/*
 * Encodes the input three bytes at a time into four alphabet characters, padding a short last
 * group with "=". It puts a CRLF between lines every 76 characters.
 */
#include "platform/Base64.h"

#include <cstddef>
#include <cstdint>

namespace korvel::platform {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;
}  // namespace

std::string EncodeBase64Mime(std::string_view data) {
    std::string out;
    // Room for four characters per started group plus a CRLF per 57 input bytes. For example, 58
    // bytes reserve 80 characters plus 2 for one CRLF.
    out.reserve((data.size() + 2) / 3 * 4 + data.size() / 57 * 2);
    std::size_t lineUsed = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // This is tested before each group, so the output never ends with a CRLF. 57 bytes give
        // one line of 76 characters, and 58 bytes give that line, a CRLF, then 4 more characters.
        if (lineUsed == kLineLength) {
            out += "\r\n";
            lineUsed = 0;
        }
        const std::size_t left = data.size() - i;
        std::uint32_t group = static_cast<unsigned char>(data[i]) << 16;
        if (left > 1) {
            group |= static_cast<unsigned char>(data[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(data[i + 2]);
        }
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? kAlphabet[group & 0x3F] : '=';
        lineUsed += 4;
    }
    return out;
}

}  // namespace korvel::platform
