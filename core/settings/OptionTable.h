#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace korvel::core {

struct CrawlSettings;

// How a setting's text is read.
enum class OptionKind {
    // on when given (korvel-cli), "1" or "0" in Config.ini; a flag whose
    // default is "1" is turned off when given
    flag,
    wholeNumber,   // the settings' integer rule ("0x10" is 16) within [low, high]
    decimal,       // a decimal number, 0 or more
    byteRate,      // bytes per second, "k" (1024) or "m" (1024 * 1024) after it
    text,          // any text
    file,          // a file name, taken as it is
    existingFile,  // a file that must exist when given
    choice,        // one of `choices`
    headerLine,    // one "Name: value" line
    hostPort,      // HOST:PORT with a port from 1 to 65535
    list,          // words separated by commas
};

// A value read by its row's parser.
using OptionValue = std::variant<bool, long long, double, std::string>;

// One user setting: where it lives, what it takes and how it is read. A
// new setting is one row here plus the place that applies it.
struct OptionRow {
    const char* key;        // Config.ini key, or nullptr for korvel-cli only
    const char* option;     // korvel-cli option ("--rate"), or nullptr for Config.ini only
    const char* valueName;  // "N", "FILE", ...; nullptr for a flag
    OptionKind kind;
    long long low;            // a whole number's range
    long long high;           //
    std::string defaultText;  // the value in force when unset, as text; "" when none
    const char* unit;         // shown after the default ("seconds", "KB"), or ""
    const char* unsetMeans;   // what the default does ("no limit"), or ""
    const char* choices;      // "all,site,path" for a choice, else ""
    const char* help;         // what the option does, for --help
    // Puts the value into the crawl record, for the crawl settings; nullptr
    // for the others.
    void (*store)(const OptionValue& value, CrawlSettings& crawl);
};

// Every setting, in the order --help lists korvel-cli's options.
std::span<const OptionRow> OptionTable();
// The row of a Config.ini key or of a korvel-cli option ("--rate"); a
// name not in the table is a programming fault (std::logic_error).
const OptionRow& SettingRow(std::string_view key);
const OptionRow& OptionRowOf(std::string_view option);
// The row of a korvel-cli option, or nullptr for one the table lacks.
const OptionRow* FindOptionRow(std::string_view option);

// What the row's value takes, for messages: "a whole number from 1 to 16".
std::string ValueTakes(const OptionRow& row);
// The help line of the row: its text, then its default and unit.
std::string OptionHelp(const OptionRow& row);

// A text read by its row: the value, or why not (naming the text and what
// the row takes).
struct ParsedOption {
    std::optional<OptionValue> value;
    std::string error;
};
ParsedOption ParseOption(const OptionRow& row, std::string_view text);
// The text that Config.ini stores for a value.
std::string OptionText(const OptionValue& value);

// The parsers of the rows, for callers that read one kind of text.
// A rate: a decimal number of requests per second, 0 or more.
std::optional<double> ParseRequestRate(std::string_view text);
// A number of bytes per second, with "k" (1024) or "m" (1024 * 1024) after it.
std::optional<std::int64_t> ParseByteRate(std::string_view text);
// The host and port of "HOST:PORT" with a port from 1 to 65535 (the proxy
// options), or nothing.
struct HostPort {
    std::string host;
    int port = 0;
};
std::optional<HostPort> ParseHostPort(std::string_view text);
// Empty when `line` is a usable "Name: value" header line, else why not.
std::string CheckHeaderLine(std::string_view line);
// A whole number by the settings' integer rule, within [low, high].
std::optional<long long> ParseWholeNumber(std::string_view text, long long low, long long high);

}  // namespace korvel::core
