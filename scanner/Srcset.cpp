#include "scanner/Srcset.h"

#include <charconv>

namespace korvel::scanner {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Reads a descriptor such as "640w" or "1.5x" into Candidate; others are
// ignored, as browsers ignore what they do not know.
void ReadDescriptor(std::string_view Descriptor, TSrcsetCandidate& Candidate) {
    if (Descriptor.size() < 2) {
        return;
    }
    const char unit = Descriptor.back();
    double number = 0;
    const std::string_view digits = Descriptor.substr(0, Descriptor.size() - 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || number <= 0) {
        return;
    }
    if (unit == 'w' || unit == 'W') {
        Candidate.Width = number;
    } else if (unit == 'x' || unit == 'X') {
        Candidate.Density = number;
    }
}

}  // namespace

std::vector<TSrcsetCandidate> ParseSrcset(std::string_view Value) {
    std::vector<TSrcsetCandidate> candidates;
    std::size_t at = 0;
    const std::size_t size = Value.size();
    while (at < size) {
        while (at < size && (IsSpace(Value[at]) || Value[at] == ',')) {
            ++at;
        }
        if (at >= size) {
            break;
        }
        const std::size_t start = at;
        while (at < size && !IsSpace(Value[at])) {
            ++at;
        }
        TSrcsetCandidate candidate;
        std::string_view url = Value.substr(start, at - start);
        bool descriptors = true;
        if (url.back() == ',') {
            // "a.jpg, b.jpg": the comma ends the candidate, which has no descriptor.
            while (!url.empty() && url.back() == ',') {
                url.remove_suffix(1);
            }
            descriptors = false;
        }
        candidate.Url = url;
        // Descriptors run to the next comma outside parentheses.
        int depth = 0;
        std::size_t word = at;
        while (descriptors && at <= size) {
            const bool end = at == size || (depth == 0 && Value[at] == ',');
            if (end || (depth == 0 && IsSpace(Value[at]))) {
                ReadDescriptor(Value.substr(word, at - word), candidate);
                word = at + 1;
                if (end) {
                    break;
                }
            } else if (Value[at] == '(') {
                ++depth;
            } else if (Value[at] == ')' && depth > 0) {
                --depth;
            }
            ++at;
        }
        if (!candidate.Url.empty()) {
            candidates.push_back(candidate);
        }
    }
    return candidates;
}

const TSrcsetCandidate& LargestCandidate(const std::vector<TSrcsetCandidate>& Candidates) {
    bool byWidth = false;
    for (const TSrcsetCandidate& candidate : Candidates) {
        byWidth = byWidth || candidate.Width > 0;
    }
    const TSrcsetCandidate* largest = &Candidates.front();
    for (const TSrcsetCandidate& candidate : Candidates) {
        const double size = byWidth ? candidate.Width : candidate.Density;
        if (size > (byWidth ? largest->Width : largest->Density)) {
            largest = &candidate;
        }
    }
    return *largest;
}

}  // namespace korvel::scanner
