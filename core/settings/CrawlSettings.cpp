#include "core/settings/CrawlSettings.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "core/settings/IntegerText.h"
#include "platform/CookiesFile.h"

namespace korvel::core {

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

bool CrawlSettings::Polite() const {
    return requestRate > 0 || limitRate > 0 || robotsObey || !cookiesFile.empty() ||
           !saveCookiesFile.empty() || retryAfterCap > 0;
}

std::optional<double> ParseRequestRate(std::string_view text) {
    text = Trim(text);
    double rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(rate) || rate < 0) {
        return std::nullopt;
    }
    return rate;
}

std::optional<std::int64_t> ParseByteRate(std::string_view text) {
    text = Trim(text);
    std::int64_t unit = 1;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) {
        unit = 1024;
        text.remove_suffix(1);
    } else if (!text.empty() && (text.back() == 'm' || text.back() == 'M')) {
        unit = 1024 * 1024;
        text.remove_suffix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > (std::int64_t{1} << 40)) {
        return std::nullopt;
    }
    return value * unit;
}

std::string CheckHeaderLine(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return "the header \"" + std::string(line) + "\" is not of the form \"Name: value\"";
    }
    for (char c : line.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            return "the header name \"" + std::string(line.substr(0, colon)) +
                   "\" holds a character other than letters, digits, - and _";
        }
    }
    if (line.find_first_of("\r\n") != std::string_view::npos) {
        return "the header \"" + std::string(line) + "\" holds a line break";
    }
    return {};
}

std::vector<std::string> SplitHeaders(std::string_view text) {
    std::vector<std::string> headers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto tab = text.find('\t', start);
        const auto piece =
            Trim(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
        // A header that is not usable is never sent (it could break the request).
        if (!piece.empty() && CheckHeaderLine(piece).empty()) {
            headers.emplace_back(piece);
        }
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    return headers;
}

std::string JoinHeaders(const std::vector<std::string>& headers) {
    std::string text;
    for (const std::string& header : headers) {
        text += (text.empty() ? "" : "\t") + header;
    }
    return text;
}

CrawlSettings ReadCrawlSettings(const Settings& settings) {
    const auto read = [&](const char* key) {
        return settings.ReadString(Settings::kSection, key, "");
    };
    CrawlSettings crawl;
    const int cap = ReadIntegerText(read(Settings::kRetryAfterCap), -1);
    if (cap >= 0) {
        crawl.retryAfterCap = cap;
    }
    crawl.requestRate = ParseRequestRate(read(Settings::kRequestRate)).value_or(0);
    crawl.limitRate = ParseByteRate(read(Settings::kLimitRate)).value_or(0);
    crawl.robotsObey = ReadIntegerText(read(Settings::kRobotsObey), 0) == 1;
    crawl.cookiesFile = std::string(Trim(read(Settings::kCookiesFile)));
    crawl.saveCookiesFile = std::string(Trim(read(Settings::kSaveCookiesFile)));
    crawl.userAgent = std::string(Trim(read(Settings::kUserAgent)));
    crawl.headers = SplitHeaders(read(Settings::kHeaders));
    return crawl;
}

bool MakeCrawlPolicy(const CrawlSettings& settings, const std::string& agent,
                     std::shared_ptr<platform::CrawlPolicy>& policy, std::string& error) {
    policy.reset();
    std::vector<platform::CookieRecord> cookies;
    if (!settings.cookiesFile.empty() &&
        !platform::ReadCookiesFile(settings.cookiesFile, cookies, error)) {
        return false;
    }
    if (!settings.Polite()) {
        return true;
    }
    platform::CrawlPolicyOptions options;
    options.requestsPerSecond = settings.requestRate;
    options.downloadBytesPerSecond = settings.limitRate;
    options.retryAfterCap = std::chrono::seconds(settings.retryAfterCap);
    options.obeyRobots = settings.robotsObey;
    options.agent = agent;
    policy = std::make_shared<platform::CrawlPolicy>(options);
    policy->Cookies().Add(cookies);
    return true;
}

}  // namespace korvel::core
