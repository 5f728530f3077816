/*
 * Checks UTF-8 one sequence at a time. Utf8SequenceLength reads the lead byte to pick the sequence
 * length and the range allowed for the second byte. IsUtf8 walks the text by those lengths and
 * fails at the first sequence that gets 0.
 */
#include "platform/Utf8Text.h"

namespace korvel::platform {

namespace {

// False past the end of Text, so a sequence cut short by the end of the text counts as ill-formed
// instead of being read beyond the end.
bool InRange(std::string_view Text, std::size_t At, unsigned char Low, unsigned char High) {
    if (At >= Text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(Text[At]);
    return byte >= Low && byte <= High;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view Text, std::size_t At) {
    const auto lead = static_cast<unsigned char>(Text[At]);
    if (lead < 0x80) {
        return 1;
    }
    // The second byte's range rules out overlong forms and surrogates.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be an overlong form, so "E0 80 80" gets 0. After
        // ED a second byte above 9F would encode a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 a second byte below 90 is overlong. After F4 one above 8F goes beyond U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // C0, C1, the continuation bytes 80..BF and F5..FF start no sequence.
        return 0;
    }
    if (!InRange(Text, At + 1, low, high)) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!InRange(Text, At + i, 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

bool IsUtf8(std::string_view Text) {
    for (std::size_t at = 0; at < Text.size();) {
        const std::size_t length = Utf8SequenceLength(Text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace korvel::platform
