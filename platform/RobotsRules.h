#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::platform {

// The rules of a robots.txt that apply to one crawler: the groups whose
// User-agent names it (its name found in the agent text, ignoring case),
// else the groups for "*". Allow and Disallow paths may hold "*" (any
// text) and end in "$" (end of the path); the longest matching path
// decides, Allow winning a tie. An empty Disallow allows everything.
class RobotsRules {
public:
    // Everything allowed, no delay.
    RobotsRules() = default;
    // `agent` is the User-Agent sent by the crawler.
    static RobotsRules Parse(std::string_view text, std::string_view agent);
    // Nothing allowed: a robots.txt that the server could not give (5xx or
    // no answer) is read as a complete refusal.
    static RobotsRules DisallowAll();

    // `pathAndQuery` as requested ("/a/b.html?x"); an empty one is "/".
    bool Allowed(std::string_view pathAndQuery) const;
    // Crawl-delay of the groups that apply.
    std::optional<std::chrono::milliseconds> CrawlDelay() const { return crawlDelay_; }

private:
    struct Rule {
        std::string path;
        bool allow = false;
    };

    std::vector<Rule> rules_;
    std::optional<std::chrono::milliseconds> crawlDelay_;
};

// The path and query of a URL ("/" when it has none).
std::string RobotsPathOf(std::string_view url);

}  // namespace korvel::platform
