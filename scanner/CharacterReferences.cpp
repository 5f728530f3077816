#include "scanner/CharacterReferences.h"

#include <cstdint>
#include <utility>

namespace korvel::scanner {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

void AppendUtf8(std::uint32_t Code, std::string& Out) {
    if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
        Code = kReplacement;
    }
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

// The reference "#..." (the text after "&", up to the ";" at Body's end).
bool DecodeNumber(std::string_view Body, std::string& Out) {
    int base = 10;
    Body.remove_prefix(1);
    if (!Body.empty() && (Body.front() == 'x' || Body.front() == 'X')) {
        base = 16;
        Body.remove_prefix(1);
    }
    if (Body.empty()) {
        return false;
    }
    std::uint32_t code = 0;
    for (const char c : Body) {
        const int digit = DigitValue(c, base);
        if (digit < 0) {
            return false;
        }
        // Past the last code point it stays one too large: the replacement.
        code = code > 0x10FFFF ? 0x110000 : code * base + static_cast<std::uint32_t>(digit);
    }
    AppendUtf8(code, Out);
    return true;
}

// Names are case-sensitive; the upper-case forms are those browsers know.
bool DecodeName(std::string_view Name, std::string& Out) {
    static constexpr std::pair<std::string_view, char> kNames[] = {
        {"amp", '&'}, {"AMP", '&'}, {"quot", '"'}, {"QUOT", '"'}, {"apos", '\''},
        {"lt", '<'},  {"LT", '<'},  {"gt", '>'},   {"GT", '>'}};
    for (const auto& [name, character] : kNames) {
        if (Name == name) {
            Out += character;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string_view DecodeCharacterReferences(std::string_view Value, std::string& Buffer) {
    std::size_t at = Value.find('&');
    if (at == std::string_view::npos) {
        return Value;
    }
    Buffer.assign(Value.substr(0, at));
    while (at < Value.size()) {
        const std::size_t semicolon = Value.find(';', at + 1);
        // Looks no further for the ";": names are short, and a longer run
        // of digits only gives the replacement character.
        constexpr std::size_t kLongest = 32;
        bool decoded = false;
        if (semicolon != std::string_view::npos && semicolon - at <= kLongest) {
            const std::string_view body = Value.substr(at + 1, semicolon - at - 1);
            decoded = !body.empty() &&
                      (body[0] == '#' ? DecodeNumber(body, Buffer) : DecodeName(body, Buffer));
        }
        const std::size_t next = Value.find('&', decoded ? semicolon + 1 : at + 1);
        const std::size_t from = decoded ? semicolon + 1 : at;
        const std::size_t to = next == std::string_view::npos ? Value.size() : next;
        Buffer.append(Value.substr(from, to - from));
        at = to;
    }
    return Buffer;
}

}  // namespace korvel::scanner
