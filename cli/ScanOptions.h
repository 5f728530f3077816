#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "core/search/SearchSession.h"
#include "core/settings/CrawlSettings.h"

namespace korvel::cli {

// What `korvel-cli scan` was asked to do, each value read once by its row
// of the option table. Options left out keep the scanner's own defaults.
struct ScanOptions {
    std::string url;
    std::string results;
    int concurrency = 6;
    std::string linkScan;    // "all", "site", "path" or empty
    std::string linkReport;  // likewise
    bool robots = false;
    bool noRedirect = false;
    bool filterKeywords = false;
    std::vector<std::string> limitKeywords;
    int maxQueue = 0;  // 0: not given
    int retries = 0;
    bool direct = false;
    std::string proxy;  // HOST:PORT
    std::string proxyUser;
    std::string proxyPassword;
    std::string user;
    std::string password;
    std::string caFile;
    bool events = false;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    std::string job;     // --job FILE
    std::string config;  // --config FILE
    bool noConfig = false;
    // Polite and authenticated crawling, as the search takes it.
    core::CrawlSettings crawl;
};

// Registers the scan options and the URL argument on the command.
void AddScanOptions(CLI::App& command, ScanOptions& options);

// Sets the scanner's properties from the options and hands the crawl
// settings to the session, in place of the settings file's (the CA file is
// global and set by the caller).
void ApplyScanOptions(const ScanOptions& options, core::SearchSession& session);

}  // namespace korvel::cli
