#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "core/settings/Settings.h"
#include "scanner/HttpScan.h"

namespace korvel::cli {

// What `korvel-cli scan` was asked to do. Options left out keep the
// scanner's own defaults.
struct ScanOptions {
    std::string url;
    int depth = 0;  // 0: not given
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
    int timeout = 0;
    bool direct = false;
    std::string proxy;  // HOST:PORT
    std::string proxyUser;
    std::string proxyPassword;
    std::string user;
    std::string password;
    std::string caFile;
    bool events = false;
    bool verbose = false;
    std::string job;  // --job FILE
    // Polite and authenticated crawling; empty or -1: not given (the
    // setting's default).
    int retryAfterCap = -1;
    std::string rate;       // requests per second to one host
    std::string limitRate;  // download bytes per second ("200k")
    bool robotsObey = false;
    std::string cookies;      // cookies.txt to send
    std::string saveCookies;  // cookies.txt to write at the end
    std::string userAgent;
    std::vector<std::string> headers;  // "Name: value"
};

// Registers the scan options and the URL argument on the command.
void AddScanOptions(CLI::App& command, ScanOptions& options);

// Sets the scanner's properties from the options (the CA file is global and
// set by the caller).
void ApplyScanOptions(const ScanOptions& options, scanner::THttpScan& scan);

// Writes the crawl options that were given into the settings that the
// search reads at its start (the keys of the settings file).
void WriteCrawlSettings(const ScanOptions& options, core::Settings& settings);

}  // namespace korvel::cli
