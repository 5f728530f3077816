#include "scanner/CharacterReferences.h"

#include <algorithm>
#include <cstdint>

#include "scanner/NamedReferenceTable.h"

namespace korvel::scanner {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

void AppendUtf8(std::uint32_t Code, std::string& Out) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

// What browsers read for a numbered reference: the windows-1252 character
// for 128 to 159 (pages written in that code page number them so), the
// replacement for what is no character.
std::uint32_t ReferencedCode(std::uint32_t Code) {
    static constexpr std::uint16_t kWindows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
        return kReplacement;
    }
    if (Code >= 0x80 && Code <= 0x9F) {
        return kWindows1252[Code - 0x80];
    }
    return Code;
}

int DigitValue(char C, int Base) {
    if (C >= '0' && C <= '9') {
        return C - '0';
    }
    if (Base == 16) {
        const char lower = static_cast<char>(C | 0x20);
        if (lower >= 'a' && lower <= 'f') {
            return lower - 'a' + 10;
        }
    }
    return -1;
}

bool IsAlphanumeric(char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

// A numbered reference at Text's start ("#..." after the "&"); the length
// read, or 0 when there are no digits (then it is no reference).
std::size_t DecodeNumber(std::string_view Text, std::string& Out) {
    std::size_t at = 1;
    int base = 10;
    if (at < Text.size() && (Text[at] == 'x' || Text[at] == 'X')) {
        base = 16;
        ++at;
    }
    const std::size_t digits = at;
    std::uint32_t code = 0;
    for (; at < Text.size() && DigitValue(Text[at], base) >= 0; ++at) {
        // Past the last code point it stays one too large: the replacement.
        code = code > 0x10FFFF ? 0x110000
                               : code * static_cast<std::uint32_t>(base) +
                                     static_cast<std::uint32_t>(DigitValue(Text[at], base));
    }
    if (at == digits) {
        return 0;
    }
    if (at < Text.size() && Text[at] == ';') {
        ++at;
    }
    AppendUtf8(ReferencedCode(code), Out);
    return at;
}

// The longest name of the table that Text begins with; null when none does.
const TNamedReference* LongestName(std::string_view Text) {
    const std::span<const TNamedReference> names = NamedReferences();
    auto low = names.begin();
    auto high = names.end();
    const TNamedReference* longest = nullptr;
    // The names in [low, high) share Text's first `length` bytes; being sorted,
    // those that go on with the next byte stand together, after the name
    // that ends there.
    for (std::size_t length = 0; length < Text.size() && length < LongestReferenceName; ++length) {
        const unsigned char next = static_cast<unsigned char>(Text[length]);
        low = std::partition_point(low, high, [&](const TNamedReference& reference) {
            return reference.Name.size() <= length ||
                   static_cast<unsigned char>(reference.Name[length]) < next;
        });
        high = std::partition_point(low, high, [&](const TNamedReference& reference) {
            return static_cast<unsigned char>(reference.Name[length]) == next;
        });
        if (low == high) {
            break;
        }
        if (low->Name.size() == length + 1) {
            longest = &*low;
        }
    }
    return longest;
}

// A named reference at Text's start (after the "&"); the length read, or 0
// when it stays as written.
std::size_t DecodeName(std::string_view Text, std::string& Out) {
    const TNamedReference* reference = LongestName(Text);
    if (reference == nullptr) {
        return 0;
    }
    const std::size_t length = reference->Name.size();
    // In an attribute an old name without ";" stays before "=" or a letter
    // or digit: it is part of a query ("&copy=2").
    if (reference->Name.back() != ';' && length < Text.size() &&
        (Text[length] == '=' || IsAlphanumeric(Text[length]))) {
        return 0;
    }
    Out += reference->Text;
    return length;
}

}  // namespace

std::string_view DecodeCharacterReferences(std::string_view Value, std::string& Buffer) {
    constexpr std::string_view kSpecial("&\0", 2);
    std::size_t at = Value.find_first_of(kSpecial);
    if (at == std::string_view::npos) {
        return Value;
    }
    Buffer.assign(Value.substr(0, at));
    while (at < Value.size()) {
        std::size_t read = 0;
        if (Value[at] == '\0') {
            AppendUtf8(kReplacement, Buffer);
            read = 1;
        } else {
            const std::string_view after = Value.substr(at + 1);
            const std::size_t length = !after.empty() && after[0] == '#'
                                           ? DecodeNumber(after, Buffer)
                                           : DecodeName(after, Buffer);
            if (length == 0) {
                Buffer += '&';
            }
            read = length + 1;
        }
        at += read;
        const std::size_t next = Value.find_first_of(kSpecial, at);
        const std::size_t to = next == std::string_view::npos ? Value.size() : next;
        Buffer.append(Value.substr(at, to - at));
        at = to;
    }
    return Buffer;
}

}  // namespace korvel::scanner
