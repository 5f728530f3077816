#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// The edit distance of two words, a swap of neighbours counting as one
// edit ("--depht" is one from "--depth").
std::size_t EditDistance(std::string_view a, std::string_view b);

// Of `names`, the one nearest to `word` when it is near enough to be what
// was meant; "" when none is.
std::string NearestName(std::string_view word, const std::vector<std::string>& names);

// The message for a command line that names an option or a command the
// program lacks, naming the word and the nearest correct one: "korvel-cli
// scan: unknown option --depht; did you mean --depth?". "" when every word
// is known (the parser's own message then says what is wrong).
std::string UnknownWordMessage(const CLI::App& app, const std::vector<std::string>& args);

// "" when `url` can start a scan, else why not: an address whose scheme is
// not http or https ("htp://...").
std::string StartAddressProblem(std::string_view url);

}  // namespace korvel::cli
