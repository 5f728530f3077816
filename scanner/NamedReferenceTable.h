#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korvel::scanner {

// One named character reference of HTML5: its name after the "&" (with its
// ";" where the name has one; a few old names also stand without it) and
// the text it stands for, in UTF-8.
struct TNamedReference {
    std::string_view Name;
    std::string_view Text;
};

// Length of the longest name, ";" included.
inline constexpr std::size_t LongestReferenceName = 32;

// Every named reference, sorted by name byte by byte (a name sorts before
// the longer names it begins).
std::span<const TNamedReference> NamedReferences();

}  // namespace korvel::scanner
