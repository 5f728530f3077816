/*
 * Holds the single table that describes every Config.ini setting and korvel-cli option, along with
 * the parsers that check a text against a row's kind. Each row gives a settings key, an option
 * name, a value name, a kind, bounds, a default, a unit, what "unset" means, choices, help text
 * and an optional store callback that writes a parsed value into CrawlSettings. The table is built
 * once, on first use, and lookups scan it in order by key or by option. ParseOption picks a parser
 * by kind and returns an OptionValue or a reason. OptionText turns a value back into text.
 * ValueTakes and OptionHelp build help wording from the same row.
 */
#include "core/settings/OptionTable.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/settings/CrawlSettings.h"
#include "core/settings/IntegerText.h"
#include "core/settings/Settings.h"
#include "scanner/HttpScan.h"

namespace korvel::core {

namespace {

using K = OptionKind;

// Byte rates above this many units are refused (a terabyte per second).
constexpr std::int64_t kMaxByteRate = std::int64_t{1} << 40;

// std::get throws when the variant holds no string. Every store that calls this belongs to a row
// whose kind yields text.
const std::string& Text(const OptionValue& value) {
    return std::get<std::string>(value);
}

std::vector<OptionRow> MakeTable() {
    // The default depth follows the scanner's own constant, so the help text and the scanner
    // agree.
    const std::string depth = std::to_string(scanner::THttpScan::kDefaultDepthSearchLevel);
    // ImgSize times 1000 must fit in 32 bits.
    constexpr long long kMaxImgSize = INT_MAX / 1000;
    // The fields of each row, in order: key, option, value name, kind, low, high, default text,
    // unit, unset meaning, choices, help, store. A null key marks a command-line-only option; a
    // null option marks a setting used only by the desktop program.
    return {
        // Settings of Config.ini, most with a korvel-cli option.
        {Settings::kImgSize, "--min-size", "KB", K::wholeNumber, 0, kMaxImgSize, "0", "KB",
         "every picture", "",
         "download only pictures of at least KB x 1000 bytes (a KB of 1000 bytes, while "
         "--limit-rate counts k as 1024)",
         nullptr},
        {Settings::kSaveDirectory, "--save-dir", "DIR", K::file, 0, 0, "./Downloads", "", "", "",
         "the folder the pictures are saved in", nullptr},
        {Settings::kLevel, "--depth", "N", K::wholeNumber, 1, 1 << 30, depth, "", "", "",
         "follow the pages from the start page to depth N", nullptr},
        {Settings::kParallel, "--parallel", "N", K::wholeNumber, Settings::kMinParallel,
         Settings::kMaxParallel, "1", "", "one after another", "",
         "download N pictures at once, at most 6 from one server", nullptr},
        {Settings::kKeepFolders, "--keep-folders", nullptr, K::flag, 0, 1, "", "", "", "",
         "save each picture below host/path/ of its URL in the save folder", nullptr},
        {Settings::kClassic, "--classic", nullptr, K::flag, 0, 1, "", "", "", "",
         "the classic search: only the classic link markup, no HEAD for pictures without an "
         "extension",
         nullptr},
        {Settings::kLargestSrcsetOnly, "--largest-srcset-only", nullptr, K::flag, 0, 1, "", "", "",
         "", "of a srcset only its largest picture", nullptr},
        {Settings::kRetryAfterCap, "--retry-after-cap", "N", K::wholeNumber, 0, 86400, "60",
         "seconds", "", "", "the longest pause that a 429 or 503 Retry-After may ask for",
         [](const OptionValue& v, CrawlSettings& c) {
             // Each store reads the variant alternative that ParseOption returns for its row's
             // kind: long long for wholeNumber and byteRate, double for decimal, bool for flag.
             c.policy.retryAfterCap = std::chrono::seconds(std::get<long long>(v));
         }},
        {Settings::kRequestRate, "--rate", "N", K::decimal, 0, 0, "0", "requests per second",
         "no limit", "", "at most N requests per second to one host, decimals allowed",
         [](const OptionValue& v, CrawlSettings& c) {
             c.policy.requestsPerSecond = std::get<double>(v);
         }},
        {Settings::kLimitRate, "--limit-rate", "RATE", K::byteRate, 0, kMaxByteRate, "0",
         "bytes per second", "no limit", "",
         "download at most RATE bytes per second in all; k and m multiply by 1024 and 1048576",
         [](const OptionValue& v, CrawlSettings& c) {
             // ParseByteRate has already applied the k or m multiplier, so this is a count of
             // bytes.
             c.policy.downloadBytesPerSecond = std::get<long long>(v);
         }},
        {Settings::kPictureSizeLimit, "--max-picture-size", "SIZE", K::byteRate, 0, kMaxByteRate,
         "1024m", "bytes", "", "",
         "end a picture's download, and delete it, when it passes SIZE bytes; k and m multiply "
         "by 1024 and 1048576; 0: no limit",
         [](const OptionValue& v, CrawlSettings& c) {
             // The default "1024m" is 1024 × 1048576 = 1073741824 bytes when read through
             // ParseByteRate.
             c.policy.pictureByteLimit = std::get<long long>(v);
         }},
        {Settings::kMinimumRate, "--min-rate", "RATE", K::byteRate, 0, kMaxByteRate, "1k",
         "bytes per second", "", "",
         "end a picture's download that gets less than RATE bytes per second over "
         "--min-rate-time; 0: no minimum",
         [](const OptionValue& v, CrawlSettings& c) {
             c.policy.minimumRate = std::get<long long>(v);
         }},
        {Settings::kMinimumRateTime, "--min-rate-time", "N", K::wholeNumber, 0, 86400, "60",
         "seconds", "", "", "the seconds over which --min-rate is measured; 0: no minimum",
         [](const OptionValue& v, CrawlSettings& c) {
             // A window of 0 seconds turns the minimum-rate check off, as the row's help says.
             c.policy.minimumRateWindow = std::chrono::seconds(std::get<long long>(v));
         }},
        {Settings::kResumeWithoutValidators, "--resume-without-validators", nullptr, K::flag, 0, 1,
         "", "", "", "",
         "continue a partial picture that the server gives no ETag or Last-Modified for (a "
         "changed picture is then spliced); by default it is fetched again whole",
         [](const OptionValue& v, CrawlSettings& c) {
             c.policy.resumeWithoutValidators = std::get<bool>(v);
         }},
        {Settings::kRobotsObey, "--robots-obey", nullptr, K::flag, 0, 1, "", "", "", "",
         "skip what robots.txt forbids and keep its Crawl-delay",
         [](const OptionValue& v, CrawlSettings& c) { c.policy.obeyRobots = std::get<bool>(v); }},
        {Settings::kCookiesFile, "--cookies", "FILE", K::existingFile, 0, 0, "", "", "", "",
         "send the cookies of FILE (Netscape cookies.txt) to their sites",
         [](const OptionValue& v, CrawlSettings& c) { c.cookiesFile = Text(v); }},
        {Settings::kSaveCookiesFile, "--save-cookies", "FILE", K::file, 0, 0, "", "", "", "",
         "write the search's cookies to FILE (cookies.txt) at the end",
         [](const OptionValue& v, CrawlSettings& c) { c.saveCookiesFile = Text(v); }},
        {Settings::kUserAgent, "--user-agent", "TEXT", K::text, 0, 0, "", "", "", "",
         "the User-Agent of every request (default: each kind of request its own)",
         [](const OptionValue& v, CrawlSettings& c) { c.userAgent = Text(v); }},
        {Settings::kHeaders, "--header", "HEADER", K::headerLine, 0, 0, "", "", "", "",
         "add the header line HEADER, \"Name: value\", to every request (may be repeated)",
         [](const OptionValue& v, CrawlSettings& c) { c.headers.push_back(Text(v)); }},
        {Settings::kRender, "--render", nullptr, K::flag, 0, 1, "", "", "", "",
         "render each page in a headless browser (chromium-headless-shell), so that pictures "
         "that scripts add are found",
         [](const OptionValue& v, CrawlSettings& c) { c.render = std::get<bool>(v); }},
        {Settings::kRenderTime, "--render-time", "N", K::wholeNumber, 1, 600, "10", "seconds", "",
         "",
         "the most time one page may take to settle in the browser; then what it shows is taken",
         [](const OptionValue& v, CrawlSettings& c) {
             // The row's bounds of 1 to 600 keep the value well within int, so the cast loses
             // nothing.
             c.renderSeconds = static_cast<int>(std::get<long long>(v));
         }},
        {Settings::kRenderPages, "--render-pages", "N", K::wholeNumber, 1, 16, "2", "", "", "",
         "render N pages at once",
         [](const OptionValue& v, CrawlSettings& c) {
             // Likewise, the bounds 1 to 16 fit an int.
             c.renderPages = static_cast<int>(std::get<long long>(v));
         }},
        {Settings::kNextPages, "--next-pages", "N", K::wholeNumber, 0, 1 << 20, "200", "pages", "",
         "",
         "follow a chain of \"next page\" links for up to N pages at the depth of its first "
         "page; 0: a next link is followed as any other link",
         nullptr},
        {Settings::kFullSizeOnly, "--full-size-only", nullptr, K::flag, 0, 1, "", "", "", "",
         "list the full-size picture that a thumbnail links to, not the thumbnail", nullptr},
        {Settings::kMinWidth, "--min-width", "PIXELS", K::wholeNumber, 0, 1 << 20, "0", "pixels",
         "any width", "",
         "download only pictures at least PIXELS wide, as their first bytes say; "
         "one whose first 64 KiB do not tell its width is not skipped",
         nullptr},
        {Settings::kMinHeight, "--min-height", "PIXELS", K::wholeNumber, 0, 1 << 20, "0", "pixels",
         "any height", "",
         "download only pictures at least PIXELS high, as their first bytes say; "
         "one whose first 64 KiB do not tell its height is not skipped",
         nullptr},
        {Settings::kSkipDuplicates, "--skip-duplicates", nullptr, K::flag, 0, 1, "", "", "", "",
         "do not keep a picture whose bytes equal those of a picture already saved in this "
         "search or in the save folder",
         nullptr},
        {Settings::kLanguage, nullptr, nullptr, K::choice, 0, 0, "zh", "", "", "en,zh",
         "the desktop program's interface language", nullptr},
        {Settings::kAutoDownload, nullptr, nullptr, K::flag, 0, 1, "1", "", "", "",
         "the desktop program: once downloads have run, download the pictures of later "
         "searches without being asked",
         nullptr},
        {Settings::kOfferClipboard, nullptr, nullptr, K::flag, 0, 1, "0", "", "", "",
         "the desktop program: offer the address on the clipboard when its window becomes "
         "active",
         nullptr},
        // korvel-cli's own options.
        {nullptr, "--type", "TYPE", K::text, 0, 0, "jpg", "", "", "",
         "the picture type to list, a list such as jpg,png, or \"all pictures\"", nullptr},
        {nullptr, "--results", "FILE", K::file, 0, 0, "", "", "", "",
         "write every reported link to FILE", nullptr},
        {nullptr, "--concurrency", "N", K::wholeNumber, 1, 1 << 30, "6", "pages", "", "",
         "fetch N pages in parallel", nullptr},
        {nullptr, "--link-scan", "WHICH", K::choice, 0, 0, "all", "", "", "all,site,path",
         "which pages are followed: all (the crawl leaves the start site for every site it "
         "links to), site (the start site's), or path (those below the start path)",
         nullptr},
        {nullptr, "--link-report", "WHICH", K::choice, 0, 0, "all", "", "", "all,site,path",
         "which links are reported: all, the current site's, or those below the current path",
         nullptr},
        {nullptr, "--robots", nullptr, K::flag, 0, 1, "", "", "", "",
         "request robots.txt of every new host", nullptr},
        {nullptr, "--no-redirect", nullptr, K::flag, 0, 1, "", "", "", "",
         "do not follow meta refresh", nullptr},
        {nullptr, "--filter-keywords", nullptr, K::flag, 0, 1, "", "", "", "",
         "drop links containing track, hitbox, referer, stat or count", nullptr},
        {nullptr, "--limit-keywords", "A,B,...", K::list, 0, 0, "", "", "", "",
         "keep only links containing one of these words", nullptr},
        {nullptr, "--max-queue", "N", K::wholeNumber, 10, 1 << 30, "5000", "", "", "",
         "keep at most N URLs waiting to be fetched", nullptr},
        {nullptr, "--retries", "N", K::wholeNumber, 1, 1 << 30, "3", "", "", "",
         "retry a failed page fetch N times", nullptr},
        {Settings::kPageTimeout, "--timeout", "SECONDS", K::wholeNumber, 1, 1 << 30, "300",
         "seconds", "", "", "allow SECONDS to one page fetch", nullptr},
        {nullptr, "--direct", nullptr, K::flag, 0, 1, "", "", "", "",
         "ignore the proxy environment variables", nullptr},
        {nullptr, "--proxy", "HOST:PORT", K::hostPort, 0, 0, "", "", "", "",
         "the HTTP proxy at HOST:PORT", nullptr},
        {nullptr, "--proxy-user", "USER", K::text, 0, 0, "", "", "", "", "user name for the proxy",
         nullptr},
        {nullptr, "--proxy-password", "PASSWORD", K::text, 0, 0, "", "", "", "",
         "password for the proxy", nullptr},
        {nullptr, "--user", "USER", K::text, 0, 0, "", "", "", "", "user name for the web server",
         nullptr},
        {nullptr, "--password", "PASSWORD", K::text, 0, 0, "", "", "", "",
         "password for the web server", nullptr},
        {nullptr, "--cacert", "FILE", K::existingFile, 0, 0, "", "", "", "",
         "verify TLS peers against the CA certificates in FILE (PEM) instead of the system's",
         nullptr},
        {nullptr, "--events", nullptr, K::flag, 0, 1, "", "", "", "",
         "every scanner event as a JSON line on stdout, the rows among them, and a Summary "
         "event at the end",
         nullptr},
        {nullptr, "--verbose", nullptr, K::flag, 0, 1, "", "", "", "",
         "the scanner's log lines on stderr, each with its time", nullptr},
        {nullptr, "--job", "FILE", K::file, 0, 0, "", "", "", "",
         "keep the search in FILE: made when missing, gone on with when it exists", nullptr},
        {nullptr, "--download", nullptr, K::flag, 0, 1, "", "", "", "",
         "download the listed pictures while the scan goes on, one after another or "
         "--parallel at once",
         nullptr},
        {nullptr, "--accept-html", nullptr, K::flag, 0, 1, "", "", "", "",
         "keep an HTML answer (text/html) for a picture's address; by default such an answer, "
         "often an error page, fails the row",
         nullptr},
        // On by default: its option turns it off.
        {Settings::kServerTimestamps, "--no-server-timestamps", nullptr, K::flag, 0, 1, "1", "",
         "pictures keep the server's time", "",
         "give a saved picture the time of its download, not the server's Last-Modified time",
         [](const OptionValue& v, CrawlSettings& c) {
             // The stored bool keeps the setting's own sense (1 means the server's time). The
             // row's default of "1" keeps it on when the setting is unset.
             c.policy.serverTimestamps = std::get<bool>(v);
         }},
        {nullptr, "--quiet", nullptr, K::flag, 0, 1, "", "", "", "",
         "print the rows and the errors only: no status line, no progress, no summary of a "
         "good run",
         nullptr},
        {nullptr, "--json", nullptr, K::flag, 0, 1, "", "", "", "",
         "print each row as one JSON object per line (ID, Url, Size, SavePath, State, and "
         "Reason when failed), numbers as numbers",
         nullptr},
        {nullptr, "--config", "FILE", K::existingFile, 0, 0, "", "", "", "",
         "read the settings from FILE instead of the desktop program's Config.ini; options "
         "given beat the file",
         nullptr},
        {nullptr, "--no-config", nullptr, K::flag, 0, 1, "", "", "", "",
         "read no settings file: only the options and their defaults count", nullptr},
    };
}

// "HOST:PORT" with a port from 1 to 65535; empty when valid, else the reason.
std::string CheckHostPort(std::string_view text) {
    // rfind splits at the last colon, so "proxy:3128" gives the host "proxy" and the port "3128".
    const std::size_t colon = text.rfind(':');
    // This catches three cases: no colon at all, an empty host (":80") and an empty port
    // ("host:").
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        return "expected HOST:PORT, got \"" + std::string(text) + "\"";
    }
    // ParseHostPort refuses a port with non-digits or a value outside 1 to 65535, even when the
    // overall form is right.
    if (!ParseHostPort(text)) {
        return "the port of \"" + std::string(text) + "\" is not a number from 1 to 65535";
    }
    return {};
}

// A file that exists and is no folder; empty when so, else the reason.
std::string CheckExistingFile(std::string_view text) {
    std::error_code error;
    const std::filesystem::path path{std::string(text)};
    // The error_code overloads do not throw. A path that cannot be examined is reported as
    // missing.
    if (!std::filesystem::exists(path, error)) {
        return "the file \"" + std::string(text) + "\" does not exist";
    }
    // A folder is refused because the option expects a file it can read.
    if (std::filesystem::is_directory(path, error)) {
        return "\"" + std::string(text) + "\" is a folder, not a file";
    }
    return {};
}

bool Chosen(std::string_view choices, std::string_view text) {
    std::size_t start = 0;
    // The test is `<=` so that the item after the last comma is compared too. Matching is exact
    // and case-sensitive: with "all,site,path", "site" matches and "Site" does not.
    while (start <= choices.size()) {
        const std::size_t comma = choices.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? choices.size() : comma;
        if (choices.substr(start, end - start) == text) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::span<const OptionRow> OptionTable() {
    // The function-local static is built once, on first call, and C++ makes that initialisation
    // thread-safe. The returned span views it for the life of the program.
    static const std::vector<OptionRow> table = MakeTable();
    return table;
}

const OptionRow& SettingRow(std::string_view key) {
    for (const OptionRow& row : OptionTable()) {
        if (row.key != nullptr && key == row.key) {
            return row;
        }
    }
    // A key that is missing means the caller and the table disagree, so this throws rather than
    // returning a row.
    throw std::logic_error("no setting " + std::string(key) + " in the option table");
}

const OptionRow* FindOptionRow(std::string_view option) {
    for (const OptionRow& row : OptionTable()) {
        if (row.option != nullptr && option == row.option) {
            return &row;
        }
    }
    // An unknown option gives nullptr, so the caller can report the user's text. OptionRowOf below
    // throws instead.
    return nullptr;
}

const OptionRow& OptionRowOf(std::string_view option) {
    if (const OptionRow* row = FindOptionRow(option)) {
        return *row;
    }
    throw std::logic_error("no option " + std::string(option) + " in the option table");
}

std::string ValueTakes(const OptionRow& row) {
    // Every row gives a unit, possibly "", so dereferencing it is defined. For example, "seconds"
    // becomes " (seconds)".
    const std::string unit = *row.unit != '\0' ? std::string(" (") + row.unit + ")" : "";
    switch (row.kind) {
        case K::flag:
            return "0 or 1";
        case K::wholeNumber:
            // Example for --depth: "a whole number from 1 to 1073741824".
            return "a whole number from " + std::to_string(row.low) + " to " +
                   std::to_string(row.high) + unit;
        case K::decimal:
            return "a number of 0 or more" + unit;
        case K::byteRate:
            // The bound shown is kMaxByteRate, 1099511627776, which limits the digits before any k
            // or m.
            return "a whole number from 0 to " + std::to_string(row.high) +
                   ", with k or m after it if wanted" + unit;
        case K::choice:
            return std::string("one of ") + row.choices;
        case K::headerLine:
            return "a header line \"Name: value\"";
        case K::hostPort:
            return "HOST:PORT";
        case K::existingFile:
            return "an existing file";
        case K::text:
        case K::file:
        case K::list:
            break;
    }
    // Text, file and list kinds take any text.
    return "a text";
}

std::string OptionHelp(const OptionRow& row) {
    std::string help = row.help;
    if (!row.defaultText.empty()) {
        // Example for --min-size: " (default 0 KB: every picture)". For --parallel: " (default 1:
        // one after another)". Rows with an empty default get no note.
        help += " (default " + row.defaultText + (*row.unit != '\0' ? " " : "") + row.unit +
                (*row.unsetMeans != '\0' ? ": " : "") + row.unsetMeans + ")";
    }
    return help;
}

std::optional<long long> ParseWholeNumber(std::string_view text, long long low, long long high) {
    // Two fallbacks tell "not a number" from a number equal to one.
    const int value = ReadIntegerText(text, INT_MIN);
    if (value != ReadIntegerText(text, INT_MAX) || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseRequestRate(std::string_view text) {
    text = TrimBlanks(text);
    double rate = 0;
    // from_chars reads "1.5" or "1e3" without depending on the locale. It refuses a leading '+'.
    // It parses "inf" and "nan", which isfinite then refuses, and any negative rate is refused
    // too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(rate) || rate < 0) {
        return std::nullopt;
    }
    return rate;
}

std::optional<std::int64_t> ParseByteRate(std::string_view text) {
    text = TrimBlanks(text);
    std::int64_t unit = 1;
    // Only one suffix letter is taken: "2k" gives 2 × 1024 = 2048, and "1M" gives 1048576.
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) {
        unit = 1024;
        text.remove_suffix(1);
    } else if (!text.empty() && (text.back() == 'm' || text.back() == 'M')) {
        unit = 1024 * 1024;
        text.remove_suffix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The bound applies to the number before the multiplier. The largest accepted value is
    // "1099511627776m", which is 2^40 × 2^20 = 2^60 bytes and still fits in int64.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kMaxByteRate) {
        return std::nullopt;
    }
    return value * unit;
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    const std::string_view port = text.substr(colon + 1);
    // Digits only: "+80" or " 80" is refused here, even though ReadIntegerText would accept a
    // sign.
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto number = ParseWholeNumber(port, 1, 65535);
    if (!number) {
        return std::nullopt;
    }
    // The host is checked only for being non-empty, so "[::1]:8080" gives the host "[::1]" with
    // its brackets.
    return HostPort{std::string(text.substr(0, colon)), static_cast<int>(*number)};
}

std::string CheckHeaderLine(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return "the header \"" + std::string(line) + "\" is not of the form \"Name: value\"";
    }
    for (char c : line.substr(0, colon)) {
        // The cast to unsigned char keeps bytes above 127 valid input for isalnum.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            return "the header name \"" + std::string(line.substr(0, colon)) +
                   "\" holds a character other than letters, digits, - and _";
        }
    }
    // A CR or LF anywhere would let one setting add a further header line to the request, so it is
    // refused.
    if (line.find_first_of("\r\n") != std::string_view::npos) {
        return "the header \"" + std::string(line) + "\" holds a line break";
    }
    return {};
}

ParsedOption ParseOption(const OptionRow& row, std::string_view text) {
    // The reason names what the row takes, for example "\"700\" is not a whole number from 1 to
    // 600 (seconds)" for --render-time.
    const auto refused = [&] {
        return ParsedOption{std::nullopt,
                            "\"" + std::string(text) + "\" is not " + ValueTakes(row)};
    };
    // An empty problem means the text passed, and it is kept exactly as given.
    const auto checked = [&](std::string problem) {
        return problem.empty() ? ParsedOption{std::string(text), {}}
                               : ParsedOption{std::nullopt, std::move(problem)};
    };
    switch (row.kind) {
        case K::flag:
            if (const auto value = ParseWholeNumber(text, 0, 1)) {
                // "1" gives true and "0" gives false. Through ReadIntegerText, "0x1" also gives
                // true.
                return {*value == 1, {}};
            }
            return refused();
        case K::wholeNumber:
            if (const auto value = ParseWholeNumber(text, row.low, row.high)) {
                return {*value, {}};
            }
            return refused();
        case K::decimal:
            if (const auto value = ParseRequestRate(text)) {
                return {*value, {}};
            }
            return refused();
        case K::byteRate:
            if (const auto value = ParseByteRate(text)) {
                // The int64 from ParseByteRate is stored as the long long alternative that the
                // stores read.
                return {static_cast<long long>(*value), {}};
            }
            return refused();
        case K::choice:
            return Chosen(row.choices, text) ? ParsedOption{std::string(text), {}} : refused();
        case K::headerLine:
            return checked(CheckHeaderLine(text));
        case K::hostPort:
            return checked(CheckHostPort(text));
        case K::existingFile:
            return checked(CheckExistingFile(text));
        case K::text:
        case K::file:
        case K::list:
            break;
    }
    // Text, file and list values are accepted as given, untrimmed.
    return {std::string(text), {}};
}

std::string OptionText(const OptionValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) {
        // Flags are written as "1" or "0", the form that ParseOption reads back.
        return *flag ? "1" : "0";
    }
    if (const long long* number = std::get_if<long long>(&value)) {
        return std::to_string(*number);
    }
    if (const double* number = std::get_if<double>(&value)) {
        char text[32];
        // to_chars writes the shortest text that reads back as the same double, for example 0.5
        // gives "0.5". If the buffer is too small, the result is an empty string.
        const auto [end, error] = std::to_chars(text, text + sizeof text, *number);
        return error == std::errc() ? std::string(text, end) : std::string();
    }
    // Otherwise the value holds its string alternative.
    return Text(value);
}

}  // namespace korvel::core
