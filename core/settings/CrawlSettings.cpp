/*
 * Turns stored settings into a CrawlSettings by walking the option table, and builds from it the
 * policy that a search's requests share. ReadCrawlSettings parses each row's text according to its
 * kind and passes the value to the row's store callback. Polite then decides whether any value
 * differs from a plain request. MakeCrawlPolicy creates a policy only when Polite says so, after
 * the cookies file has been read.
 */
#include "core/settings/CrawlSettings.h"

#include "core/settings/IntegerText.h"
#include "platform/AsciiText.h"
#include "platform/CookiesFile.h"

namespace korvel::core {

bool CrawlSettings::Polite() const {
    // The download limits travel in the policy; at their defaults the bar
    // applies them without one.
    const platform::CrawlPolicyOptions plain;
    // Each limit is compared with a default-constructed options object, so changing any single
    // limit is enough to require a policy.
    const bool ownLimits = policy.pictureByteLimit != plain.pictureByteLimit ||
                           policy.minimumRate != plain.minimumRate ||
                           policy.minimumRateWindow != plain.minimumRateWindow ||
                           policy.resumeWithoutValidators != plain.resumeWithoutValidators ||
                           policy.serverTimestamps != plain.serverTimestamps;
    // Either cookies file alone also requires a policy, because its cookie jar belongs to the
    // policy.
    return policy.requestsPerSecond > 0 || policy.downloadBytesPerSecond > 0 || policy.obeyRobots ||
           !cookiesFile.empty() || !saveCookiesFile.empty() || policy.retryAfterCap.count() > 0 ||
           ownLimits;
}

std::vector<std::string> SplitHeaders(std::string_view text) {
    std::vector<std::string> headers;
    std::size_t start = 0;
    // The test is `<=` so that the piece after the last tab is read too. Empty pieces are dropped,
    // so "A: 1\t\tB: 2" gives two headers, and an empty text gives none.
    while (start <= text.size()) {
        const auto tab = text.find('\t', start);
        // When no tab follows, substr with npos takes the rest of the text.
        const auto piece = platform::TrimBlanks(
            text.substr(start, tab == std::string_view::npos ? tab : tab - start));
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

// Joins the headers with tabs, the inverse of SplitHeaders: {"A: 1", "B: 2"} becomes "A: 1\tB: 2".
std::string JoinHeaders(const std::vector<std::string>& headers) {
    std::string text;
    for (const std::string& header : headers) {
        text += (text.empty() ? "" : "\t") + header;
    }
    return text;
}

CrawlSettings ReadCrawlSettings(const Settings& settings) {
    CrawlSettings crawl;
    for (const OptionRow& row : OptionTable()) {
        // A row without a key exists only on the command line. A row without a store is read
        // elsewhere, not into CrawlSettings.
        if (row.key == nullptr || row.store == nullptr) {
            continue;
        }
        const std::string text = settings.ReadString(Settings::kSection, row.key, "");
        const std::string_view trimmed = platform::TrimBlanks(text);
        if (row.kind == OptionKind::headerLine) {
            // Header lines are split from the raw text, and SplitHeaders trims and checks each
            // piece itself.
            for (const std::string& line : SplitHeaders(text)) {
                row.store(line, crawl);
            }
        } else if (trimmed.empty()) {
            // Unset: the default stays.
        } else if (row.kind == OptionKind::file || row.kind == OptionKind::existingFile ||
                   row.kind == OptionKind::text) {
            // A file that cannot be read is reported, by name, when the search starts.
            row.store(std::string(trimmed), crawl);
        } else if (const ParsedOption parsed = ParseOption(row, text); parsed.value) {
            row.store(*parsed.value, crawl);
        }
    }
    return crawl;
}

bool MakeCrawlPolicy(const CrawlSettings& settings, const std::string& agent,
                     std::shared_ptr<platform::CrawlPolicy>& policy, std::string& error) {
    // The policy is reset first, so a false return never leaves a policy from an earlier call
    // behind.
    policy.reset();
    std::vector<platform::CookieRecord> cookies;
    // A cookies file makes Polite() true, so it is read first. That way an unreadable file fails
    // before a policy is made.
    if (!settings.cookiesFile.empty() &&
        !platform::ReadCookiesFile(settings.cookiesFile, cookies, error)) {
        return false;
    }
    if (!settings.Polite()) {
        return true;
    }
    platform::CrawlPolicyOptions options = settings.policy;
    // The agent given by the caller replaces whatever agent the stored options carried.
    options.agent = agent;
    policy = std::make_shared<platform::CrawlPolicy>(options);
    // The cookies from the file are loaded into the new policy's cookie store.
    policy->Cookies().Add(cookies);
    return true;
}

}  // namespace korvel::core
