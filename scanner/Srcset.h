#pragma once

#include <string_view>
#include <vector>

namespace korvel::scanner {

// One candidate of a srcset: its address and its size descriptor.
struct TSrcsetCandidate {
    std::string_view Url;
    double Width = 0;    // the "w" descriptor, 0 when none
    double Density = 1;  // the "x" descriptor, 1 when none
};

// The candidates of a srcset value as a browser splits them: addresses
// separated by white space (line breaks included) and commas, each followed
// by optional descriptors up to the next comma. A comma inside an address
// (as in "a,b.jpg 2x") stays part of it.
std::vector<TSrcsetCandidate> ParseSrcset(std::string_view Value);

// The largest candidate: by width when any candidate gives one, else by
// density; the first of equals. Candidates must not be empty.
const TSrcsetCandidate& LargestCandidate(const std::vector<TSrcsetCandidate>& Candidates);

}  // namespace korvel::scanner
