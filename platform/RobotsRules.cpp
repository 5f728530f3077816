/*
 * Reads robots.txt into the rules that apply to one crawler and decides whether a request path may
 * be fetched. Lines splits the text into lower-case keys and trimmed values, with comments
 * dropped. Parse feeds each rule line to the named-agent set, the "*" set or both, and keeps the
 * named set if any group named the crawler. Allowed tests every rule with Matches and lets the
 * longest matching path decide.
 */
#include "platform/RobotsRules.h"

#include <cstdlib>

#include "platform/AsciiText.h"
#include "platform/UrlParts.h"

namespace korvel::platform {

namespace {

// A robots path with "*" and a closing "$" against the request path.
bool Matches(std::string_view pattern, std::string_view path) {
    // The "$" is removed from the copy and only remembered, so "/a$" matches "/a" but not "/ab".
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored) {
        pattern.remove_suffix(1);
    }
    // Greedy match with backtracking to the last "*".
    std::size_t p = 0, s = 0, star = std::string_view::npos, resume = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (p == pattern.size() && !anchored) {
            return true;  // a prefix is enough
        } else if (star != std::string_view::npos) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match empty text, so "/a*" matches "/a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

struct Line {
    std::string key;  // lower case
    std::string value;
};

std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // The `<=` lets text ending in '\n' run once more on an empty last line, which has no colon
    // and is dropped.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (const auto hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        // Lines without a colon are not rules and are skipped.
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            lines.push_back({AsciiLowerCase(TrimBlanks(line.substr(0, colon))),
                             std::string(TrimBlanks(line.substr(colon + 1)))});
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace

RobotsRules RobotsRules::Parse(std::string_view text, std::string_view agent) {
    const std::string lowerAgent = AsciiLowerCase(agent);
    RobotsRules named, anyone;
    bool namedFound = false;
    // The groups the current lines belong to: one group may name several agents.
    bool inGroupLines = false, forUs = false, forAnyone = false;
    for (const Line& line : Lines(text)) {
        if (line.key == "user-agent") {
            // Consecutive User-agent lines form one group; the first after any other line starts a
            // new group and forgets the old targets.
            if (!inGroupLines) {
                forUs = forAnyone = false;
                inGroupLines = true;
            }
            const std::string name = AsciiLowerCase(line.value);
            if (name == "*") {
                forAnyone = true;
            } else if (!name.empty() && lowerAgent.find(name) != std::string::npos) {
                forUs = namedFound = true;
            }
            continue;
        }
        // Any other key ends the list of agents, so the next User-agent begins a new group.
        inGroupLines = false;
        for (RobotsRules* rules : {forUs ? &named : nullptr, forAnyone ? &anyone : nullptr}) {
            if (rules == nullptr) {
                continue;
            }
            // An empty Disallow adds no rule, which leaves the path allowed.
            if (line.key == "disallow" && !line.value.empty()) {
                rules->rules_.push_back({line.value, false});
            } else if (line.key == "allow" && !line.value.empty()) {
                rules->rules_.push_back({line.value, true});
            } else if (line.key == "crawl-delay") {
                char* end = nullptr;
                const double seconds = std::strtod(line.value.c_str(), &end);
                // Seconds from 0 to 86400 are kept as milliseconds ("1.5" gives 1500 ms); a later
                // valid Crawl-delay replaces an earlier one.
                if (end != line.value.c_str() && seconds >= 0 && seconds <= 86400) {
                    rules->crawlDelay_ =
                        std::chrono::milliseconds(static_cast<long>(seconds * 1000));
                }
            }
        }
    }
    // A named group replaces the "*" groups completely, even when it holds no rules.
    return namedFound ? named : anyone;
}

RobotsRules RobotsRules::DisallowAll() {
    RobotsRules rules;
    rules.rules_.push_back({"/", false});
    return rules;
}

bool RobotsRules::Allowed(std::string_view pathAndQuery) const {
    const std::string_view path = pathAndQuery.empty() ? std::string_view("/") : pathAndQuery;
    std::size_t bestLength = 0;
    bool allowed = true;
    for (const Rule& rule : rules_) {
        if (!Matches(rule.path, path)) {
            continue;
        }
        // Length counts the path as written, "*" and "$" included; on a tie Allow wins, so
        // Disallow "/a" with Allow "/a" allows "/a/x".
        if (rule.path.size() > bestLength || (rule.path.size() == bestLength && rule.allow)) {
            bestLength = rule.path.size();
            allowed = rule.allow;
        }
    }
    return allowed;
}

std::string RobotsPathOf(std::string_view url) {
    const UrlParts parts = SplitUrl(url);
    std::string path = parts.path.empty() ? "/" : parts.path;
    if (parts.hasQuery) {
        path += "?" + parts.query;
    }
    return path;
}

}  // namespace korvel::platform
