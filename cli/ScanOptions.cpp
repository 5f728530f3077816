/*
 * Registers the scan command's options, each with a callback that writes its value into a
 * ScanOptions, and later copies that struct into a search session's scanner. AddScanOptions must
 * run before the command line is parsed and ApplyScanOptions after it, since the callbacks fill
 * the struct while it is read. The callbacks hold references to the struct's fields, so the struct
 * must outlive parsing. Rows of the core option table that have both a store and an option write
 * straight into options.crawl.
 */
#include "cli/ScanOptions.h"

#include <map>

#include "cli/TableOption.h"
#include "core/engine/ScanEngine.h"

namespace korvel::cli {

namespace {

// The keys are the words --link-scan takes; ApplyScanOptions looks them up only when the option is
// non-empty.
const std::map<std::string, core::TLinkScan> kLinkScans = {
    {"all", core::TLinkScan::scanAllLinks},
    {"site", core::TLinkScan::scanInitialSite},
    {"path", core::TLinkScan::scanInitialPath},
};
const std::map<std::string, core::TLinkReport> kLinkReports = {
    {"all", core::TLinkReport::reportAllLinks},
    {"site", core::TLinkReport::reportCurrentSiteLinks},
    {"path", core::TLinkReport::reportCurrentPathLinks},
};

}  // namespace

void AddScanOptions(CLI::App& command, ScanOptions& options) {
    // std::get throws bad_variant_access on a mismatch, so each helper must match the kind of
    // value its row gives.
    const auto text = [](std::string& target) {
        return [&target](const core::OptionValue& value) { target = std::get<std::string>(value); };
    };
    const auto number = [](int& target) {
        return [&target](const core::OptionValue& value) {
            // The table gives numbers as long long; they are cast to the int field.
            target = static_cast<int>(std::get<long long>(value));
        };
    };
    const auto flag = [](bool& target) {
        // The value is ignored: giving the flag only sets it to true.
        return [&target](const core::OptionValue&) { target = true; };
    };
    AddTableOption(command, "--results", text(options.results));
    AddTableOption(command, "--concurrency", number(options.concurrency));
    AddTableOption(command, "--link-scan", text(options.linkScan));
    AddTableOption(command, "--link-report", text(options.linkReport));
    AddTableOption(command, "--robots", flag(options.robots));
    AddTableOption(command, "--no-redirect", flag(options.noRedirect));
    AddTableOption(command, "--filter-keywords", flag(options.filterKeywords));
    // Each value received is appended, not assigned, so the list grows.
    AddTableOption(command, "--limit-keywords", [&options](const core::OptionValue& value) {
        options.limitKeywords.push_back(std::get<std::string>(value));
    });
    AddTableOption(command, "--max-queue", number(options.maxQueue));
    AddTableOption(command, "--retries", number(options.retries));
    CLI::Option* direct = AddTableOption(command, "--direct", flag(options.direct));
    // CLI11 rejects --proxy together with --direct, and --proxy-user or --proxy-password without
    // --proxy.
    CLI::Option* proxy = AddTableOption(command, "--proxy", text(options.proxy))->excludes(direct);
    AddTableOption(command, "--proxy-user", text(options.proxyUser))->needs(proxy);
    AddTableOption(command, "--proxy-password", text(options.proxyPassword))->needs(proxy);
    AddTableOption(command, "--user", text(options.user));
    AddTableOption(command, "--password", text(options.password));
    AddTableOption(command, "--cacert", text(options.caFile));
    // The crawl settings go straight into the record the search takes.
    for (const core::OptionRow& row : core::OptionTable()) {
        // Rows lacking a store or an option name are not command-line crawl settings and are
        // skipped.
        if (row.store != nullptr && row.option != nullptr) {
            AddTableOption(command, row.option, [&options, &row](const core::OptionValue& value) {
                row.store(value, options.crawl);
            });
        }
    }
    CLI::Option* events = AddTableOption(command, "--events", flag(options.events));
    AddTableOption(command, "--json", flag(options.json))->excludes(events);
    AddTableOption(command, "--quiet", flag(options.quiet), "-q");
    AddTableOption(command, "--verbose", flag(options.verbose));
    // The URL is required even when --job will resume a job.
    command.add_option("URL", options.url, "the page to start from (with --job, the job's own)")
        ->required();
    AddTableOption(command, "--job", text(options.job));
    CLI::Option* config = AddTableOption(command, "--config", text(options.config));
    AddTableOption(command, "--no-config", flag(options.noConfig))->excludes(config);
}

void ApplyScanOptions(const ScanOptions& options, core::SearchSession& session) {
    // The crawl settings are handed over first, before any scanner property is set.
    session.FixCrawlSettings(options.crawl);
    core::THttpScan& scan = session.Scan();
    // A plain name is a file where the user is, as for every other tool;
    // the scanner alone would put it into ./Download/.
    const bool plainName =
        !options.results.empty() && options.results.find('/') == std::string::npos;
    // For example, "pics.txt" becomes "./pics.txt" while "out/pics.txt" is kept as given; an empty
    // name is passed on unchanged.
    scan.SetFileOfResults(plainName ? "./" + options.results : options.results);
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
            // For example, {"cat", "dog"} gives "cat\ndog\n"; the limiter is enabled only when at
            // least one keyword was given.
            lines += keyword + "\n";
        }
        scan.SetLimiterKeywords(lines);
        scan.SetKeywordsLimiterEnabled(true);
    }
    // Zero or less leaves the scanner's own queue size, and the same holds for retries below.
    if (options.maxQueue > 0) {
        scan.SetMaxQueueSize(options.maxQueue);
    }
    if (options.retries > 0) {
        scan.SetRetries(options.retries);
    }
    // With neither --direct nor a parsable --proxy, the proxy type is left as the scanner had it.
    if (options.direct) {
        scan.SetProxyType(core::TProxyType::PROXY_DIRECT);
    } else if (const auto proxy = core::ParseHostPort(options.proxy)) {
        // Checked when the option was read; parsed here into its parts.
        scan.SetProxyType(core::TProxyType::PROXY_USEPROXY);
        scan.SetProxyAddress(proxy->host);
        scan.SetProxyPort(proxy->port);
        scan.SetProxyUser(options.proxyUser);
        scan.SetProxyPassword(options.proxyPassword);
    }
    // These are set on every run, empty when not given.
    scan.SetUserName(options.user);
    scan.SetPassword(options.password);
    scan.SetLogsEnabled(options.verbose);
}

}  // namespace korvel::cli
