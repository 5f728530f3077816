#include "cli/ScanOptions.h"

#include <map>

#include "core/settings/CrawlSettings.h"

namespace korvel::cli {

namespace {

// "HOST:PORT" with a port from 1 to 65535; empty when valid, else the reason.
std::string CheckProxyAddress(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return "expected HOST:PORT, got \"" + text + "\"";
    }
    const std::string port = text.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
        std::stoi(port) < 1 || std::stoi(port) > 65535) {
        return "the port of \"" + text + "\" is not a number from 1 to 65535";
    }
    return {};
}

const std::map<std::string, scanner::TLinkScan> kLinkScans = {
    {"all", scanner::TLinkScan::scanAllLinks},
    {"site", scanner::TLinkScan::scanInitialSite},
    {"path", scanner::TLinkScan::scanInitialPath},
};
const std::map<std::string, scanner::TLinkReport> kLinkReports = {
    {"all", scanner::TLinkReport::reportAllLinks},
    {"site", scanner::TLinkReport::reportCurrentSiteLinks},
    {"path", scanner::TLinkReport::reportCurrentPathLinks},
};

}  // namespace

void AddScanOptions(CLI::App& command, ScanOptions& options) {
    const CLI::Range atLeastOne(1, 1 << 30);
    command.add_option("--depth", options.depth, "the Level setting: pages followed to depth N")
        ->check(atLeastOne);
    command.add_option("--results", options.results,
                       "write every reported link to FILE (a bare name goes into ./Download/)");
    command.add_option("--concurrency", options.concurrency, "page fetches in parallel")
        ->check(atLeastOne);
    command.add_option("--link-scan", options.linkScan, "which pages are followed")
        ->check(CLI::IsMember({"all", "site", "path"}));
    command.add_option("--link-report", options.linkReport, "which links are reported")
        ->check(CLI::IsMember({"all", "site", "path"}));
    command.add_flag("--robots", options.robots, "request robots.txt of every new host");
    command.add_flag("--no-redirect", options.noRedirect, "do not follow meta refresh");
    command.add_flag("--filter-keywords", options.filterKeywords,
                     "drop links containing track, hitbox, referer, stat or count");
    command
        .add_option("--limit-keywords", options.limitKeywords,
                    "keep only links containing one of these words")
        ->expected(1)
        ->delimiter(',')
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_option("--max-queue", options.maxQueue, "most URLs waiting to be fetched")
        ->check(CLI::Range(10, 1 << 30));
    command.add_option("--retries", options.retries, "retries of a failed page fetch")
        ->check(atLeastOne);
    command.add_option("--timeout", options.timeout, "seconds allowed to one page fetch")
        ->check(atLeastOne);
    CLI::Option* direct =
        command.add_flag("--direct", options.direct, "ignore the proxy environment variables");
    CLI::Option* proxy = command.add_option("--proxy", options.proxy, "HTTP proxy as HOST:PORT")
                             ->check(CLI::Validator(CheckProxyAddress, "HOST:PORT"))
                             ->excludes(direct);
    command.add_option("--proxy-user", options.proxyUser, "user name for the proxy")->needs(proxy);
    command.add_option("--proxy-password", options.proxyPassword, "password for the proxy")
        ->needs(proxy);
    command.add_option("--user", options.user, "user name for the web server");
    command.add_option("--password", options.password, "password for the web server");
    command
        .add_option("--cacert", options.caFile,
                    "verify TLS peers against the CA certificates in FILE (PEM)")
        ->check(CLI::ExistingFile);
    command
        .add_option("--retry-after-cap", options.retryAfterCap,
                    "longest pause in seconds that a 429 or 503 Retry-After may ask for (60)")
        ->check(CLI::Range(0, 86400));
    command
        .add_option("--rate", options.rate,
                    "at most N requests per second to one host (decimals allowed)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return core::ParseRequestRate(text) ? std::string()
                                                    : "expected a number of requests per second";
            },
            "N"));
    command
        .add_option("--limit-rate", options.limitRate,
                    "download at most N bytes per second in all (k and m suffixes allowed)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return core::ParseByteRate(text) ? std::string()
                                                 : "expected bytes per second, like 200k";
            },
            "N"));
    command.add_flag("--robots-obey", options.robotsObey,
                     "skip what robots.txt forbids and keep its Crawl-delay");
    command
        .add_option("--cookies", options.cookies,
                    "send the cookies of FILE (Netscape cookies.txt) to their sites")
        ->check(CLI::ExistingFile);
    command.add_option("--save-cookies", options.saveCookies,
                       "write the search's cookies to FILE (cookies.txt) at the end");
    command.add_option("--user-agent", options.userAgent, "the User-Agent of every request");
    command
        .add_option("--header", options.headers,
                    "add \"Name: value\" to every request (may be repeated)")
        ->check(CLI::Validator(core::CheckHeaderLine, "\"Name: value\""))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--events", options.events, "every scanner event as a JSON line on stdout");
    command.add_flag("--verbose", options.verbose, "log lines on stderr");
    command.add_option("URL", options.url, "the page to start from (with --job, the job's own)")
        ->required();
    command
        .add_option("--job", options.job,
                    "keep the search in FILE: made when missing, gone on with when it exists")
        ->type_name("FILE");
}

void ApplyScanOptions(const ScanOptions& options, scanner::THttpScan& scan) {
    if (options.depth > 0) {
        scan.SetDepthSearchLevel(options.depth);
    }
    scan.SetFileOfResults(options.results);
    scan.SetConcurrentDownloads(options.concurrency);
    if (!options.linkScan.empty()) {
        scan.SetLinkScan(kLinkScans.at(options.linkScan));
    }
    if (!options.linkReport.empty()) {
        scan.SetLinkReport(kLinkReports.at(options.linkReport));
    }
    scan.SetSeekRobotsTxt(options.robots);
    scan.SetAllowRedirect(!options.noRedirect);
    scan.SetKeywordsFilterEnabled(options.filterKeywords);
    if (!options.limitKeywords.empty()) {
        std::string lines;
        for (const std::string& keyword : options.limitKeywords) {
            lines += keyword + "\n";
        }
        scan.SetLimiterKeywords(lines);
        scan.SetKeywordsLimiterEnabled(true);
    }
    if (options.maxQueue > 0) {
        scan.SetMaxQueueSize(options.maxQueue);
    }
    if (options.retries > 0) {
        scan.SetRetries(options.retries);
    }
    if (options.timeout > 0) {
        scan.SetTimeOut(options.timeout);
    }
    if (options.direct) {
        scan.SetProxyType(scanner::TProxyType::PROXY_DIRECT);
    } else if (!options.proxy.empty()) {
        const std::size_t colon = options.proxy.rfind(':');
        scan.SetProxyType(scanner::TProxyType::PROXY_USEPROXY);
        scan.SetProxyAddress(options.proxy.substr(0, colon));
        scan.SetProxyPort(std::stoi(options.proxy.substr(colon + 1)));
        scan.SetProxyUser(options.proxyUser);
        scan.SetProxyPassword(options.proxyPassword);
    }
    scan.SetUserName(options.user);
    scan.SetPassword(options.password);
    scan.SetLogsEnabled(options.verbose);
}

void WriteCrawlSettings(const ScanOptions& options, core::Settings& settings) {
    using core::Settings;
    const auto write = [&](const char* key, const std::string& value) {
        settings.WriteString(Settings::kSection, key, value);
    };
    if (options.retryAfterCap >= 0) {
        write(Settings::kRetryAfterCap, std::to_string(options.retryAfterCap));
    }
    if (!options.rate.empty()) {
        write(Settings::kRequestRate, options.rate);
    }
    if (!options.limitRate.empty()) {
        write(Settings::kLimitRate, options.limitRate);
    }
    if (options.robotsObey) {
        write(Settings::kRobotsObey, "1");
    }
    if (!options.cookies.empty()) {
        write(Settings::kCookiesFile, options.cookies);
    }
    if (!options.saveCookies.empty()) {
        write(Settings::kSaveCookiesFile, options.saveCookies);
    }
    if (!options.userAgent.empty()) {
        write(Settings::kUserAgent, options.userAgent);
    }
    if (!options.headers.empty()) {
        write(Settings::kHeaders, core::JoinHeaders(options.headers));
    }
}

}  // namespace korvel::cli
