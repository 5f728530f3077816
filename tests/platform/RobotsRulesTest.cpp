#include "platform/RobotsRules.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::platform {
namespace {

constexpr const char* kAgent = "Korvel/1.0 (picture finder)";

constexpr const char* kRobots =
    "# a site's rules\n"
    "User-agent: *\n"
    "Disallow: /private/\n"
    "Disallow: /*.php$\n"
    "Allow: /private/open/\n"
    "Crawl-delay: 2\n"
    "\n"
    "User-agent: BadBot\n"
    "Disallow: /\n";

constexpr const char* kForKorvel =
    "User-agent: *\r\n"
    "Disallow: /\r\n"
    "\r\n"
    "User-agent: googlebot\r\n"
    "User-Agent: KORVEL\r\n"
    "disallow: /tmp   # trailing comment\r\n"
    "crawl-delay: 0.5\r\n";

TEST(RobotsRules, DecidesEachPathByTheLongestMatchingRule) {
    struct Case {
        const char* text;
        const char* path;
        bool allowed;
    };
    const Case cases[] = {
        {kRobots, "/", true},
        {kRobots, "/index.html", true},
        {kRobots, "/private/", false},
        {kRobots, "/private/a.jpg", false},
        {kRobots, "/private/open/a.jpg", true},  // the longer Allow wins
        {kRobots, "/privateer.html", true},
        {kRobots, "/a/b.php", false},
        {kRobots, "/a/b.php?x=1", true},  // "$" anchors the end
        {kForKorvel, "/", true},          // our group, not "*"
        {kForKorvel, "/tmp/a.jpg", false},
        {kForKorvel, "/tmpfile", false},
        {"User-agent: *\nDisallow:\n", "/anything", true},  // empty Disallow
        {"User-agent: *\nDisallow: /\nAllow: /$\n", "/", true},
        {"User-agent: *\nDisallow: /\nAllow: /$\n", "/a", false},
        {"User-agent: *\nDisallow: /a*c\n", "/abbbc/d", false},
        {"User-agent: *\nDisallow: /a*c\n", "/abbbd", true},
        {"User-agent: *\nAllow: /p\nDisallow: /p\n", "/page", true},  // a tie goes to Allow
        {"User-agent: other\nDisallow: /\n", "/a", true},             // no group for us
        {"", "/a", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RobotsRules::Parse(c.text, kAgent).Allowed(c.path), c.allowed)
            << c.path << " in\n"
            << c.text;
    }
}

TEST(RobotsRules, CrawlDelayOfTheGroupThatApplies) {
    EXPECT_EQ(RobotsRules::Parse(kRobots, kAgent).CrawlDelay(), std::chrono::milliseconds(2000));
    EXPECT_EQ(RobotsRules::Parse(kForKorvel, kAgent).CrawlDelay(), std::chrono::milliseconds(500));
    EXPECT_FALSE(RobotsRules::Parse("User-agent: *\nCrawl-delay: soon\n", kAgent).CrawlDelay());
    EXPECT_FALSE(RobotsRules().CrawlDelay());
    EXPECT_FALSE(RobotsRules::DisallowAll().Allowed("/"));
}

TEST(RobotsRules, PathOfAUrl) {
    EXPECT_EQ(RobotsPathOf("http://h:8/a/b.jpg?x=1#f"), "/a/b.jpg?x=1");
    EXPECT_EQ(RobotsPathOf("http://h"), "/");
    EXPECT_EQ(RobotsPathOf("http://h?q"), "/?q");
}

}  // namespace
}  // namespace korvel::platform
