#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/OptionTable.h"
#include "core/settings/Settings.h"
#include "platform/CrawlPolicy.h"

namespace korvel::core {

// How a search treats servers, as the user set it (Config.ini or the
// command line). The defaults keep every request as it always was.
struct CrawlSettings {
    // The pace per host, the download bandwidth, the Retry-After cap and
    // robots.txt, in the form the search's policy takes them, so that each
    // value is written here once and read there once (its agent is set when
    // the policy is made).
    platform::CrawlPolicyOptions policy;
    std::string cookiesFile;           // cookies.txt sent with the requests
    std::string saveCookiesFile;       // where the search's cookies are written at the end
    std::string userAgent;             // empty: each request kind's own
    std::vector<std::string> headers;  // "Name: value"
    // Pages rendered by a headless browser (opt in): the seconds one page
    // may take to settle and the pages rendered at once.
    bool render = false;
    int renderSeconds = 10;
    int renderPages = 2;

    bool Polite() const;  // anything that needs a shared policy
};

// The header lines stored in one setting value, separated by tabs.
std::vector<std::string> SplitHeaders(std::string_view text);
std::string JoinHeaders(const std::vector<std::string>& headers);

// Reads the settings by the option table's rows; values that are not
// usable keep their defaults, header lines that are not usable are dropped.
CrawlSettings ReadCrawlSettings(const Settings& settings);

// The policy that a search's requests share: pace, pauses, robots.txt for
// `agent`, and the cookies of the cookies file. None when nothing asks for
// one. False, with `error` naming the file and line, when the cookies file
// cannot be read.
bool MakeCrawlPolicy(const CrawlSettings& settings, const std::string& agent,
                     std::shared_ptr<platform::CrawlPolicy>& policy, std::string& error);

}  // namespace korvel::core
