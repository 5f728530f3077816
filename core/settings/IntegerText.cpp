/*
 * Parses integer text for the settings. ParseDecimal accepts one optional sign followed by decimal
 * digits, in 64 bits. ReadIntegerText also accepts a "0x" hexadecimal form, and returns the
 * fallback for anything outside 32 bits. Both go through ParseWith, which accepts a number only
 * when from_chars consumes every character.
 */
#include "core/settings/IntegerText.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace korvel::core {

namespace {

std::optional<long long> ParseWith(std::string_view digits, int base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    // Trailing text ("12a") fails because stop != end. A number too large for long long fails with
    // an error code.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<long long> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own here: "--5" and "+-5" stay invalid.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto value = ParseWith(text, 10);
    if (!value) {
        return std::nullopt;
    }
    // "-5" is parsed as 5 and then negated. The text of LLONG_MIN overflows before negation, so it
    // gives nullopt.
    return negative ? -*value : *value;
}

int ReadIntegerText(std::string_view text, int fallback) {
    std::optional<long long> value;
    // "0x" alone has length 2 and goes to the decimal path. There, from_chars stops after the "0",
    // so the result is the fallback.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto digits = text.substr(2);
        // Hexadecimal digits only: no sign after the prefix.
        if (digits.front() != '+' && digits.front() != '-') {
            value = ParseWith(digits, 16);
        }
    } else {
        value = ParseDecimal(text);
    }
    // The hexadecimal form cannot give a negative value. For example, "0xFFFFFFFF" is 4294967295,
    // which is above INT32_MAX, so it returns `fallback`.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return fallback;
    }
    return static_cast<int>(*value);
}

}  // namespace korvel::core
