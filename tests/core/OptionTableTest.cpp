#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/settings/CrawlSettings.h"
#include "core/settings/MemorySettings.h"
#include "core/settings/OptionTable.h"
#include "core/settings/Settings.h"

namespace korvel::core {
namespace {

// A text of a value one below or above a whole number's range.
std::string Outside(long long bound, int step) {
    return std::to_string(bound + step);
}

TEST(OptionTable, EveryRowIsNamedHelpedAndTakesItsOwnDefaultButNothingOutOfRange) {
    std::set<std::string> keys;
    std::set<std::string> options;
    for (const OptionRow& row : OptionTable()) {
        const std::string name = row.option != nullptr ? row.option : row.key;
        SCOPED_TRACE(name);
        ASSERT_TRUE(row.key != nullptr || row.option != nullptr);
        EXPECT_TRUE(row.key == nullptr || keys.insert(row.key).second) << "key twice";
        if (row.option != nullptr) {
            EXPECT_EQ(std::string(row.option).rfind("--", 0), 0u);
            EXPECT_TRUE(options.insert(row.option).second) << "option twice";
            // A flag takes no value; every other option names the one it takes.
            EXPECT_EQ(row.valueName == nullptr, row.kind == OptionKind::flag);
        }
        EXPECT_GT(std::string(row.help).size(), 10u);
        if (!row.defaultText.empty()) {
            EXPECT_TRUE(ParseOption(row, row.defaultText).value) << row.defaultText;
            EXPECT_NE(OptionHelp(row).find("(default " + row.defaultText), std::string::npos)
                << OptionHelp(row);
        }
        if (row.kind == OptionKind::wholeNumber || row.kind == OptionKind::flag) {
            EXPECT_TRUE(ParseOption(row, std::to_string(row.low)).value);
            EXPECT_TRUE(ParseOption(row, std::to_string(row.high)).value);
            for (const std::string& text : {Outside(row.low, -1), Outside(row.high, 1)}) {
                const ParsedOption parsed = ParseOption(row, text);
                EXPECT_FALSE(parsed.value) << text;
                EXPECT_EQ(parsed.error, "\"" + text + "\" is not " + ValueTakes(row));
            }
        }
        if (row.kind != OptionKind::text && row.kind != OptionKind::file &&
            row.kind != OptionKind::list) {
            EXPECT_FALSE(ParseOption(row, "abc").value);
        }
        // Help says what the option does, not which setting stands behind it.
        if (row.key != nullptr) {
            const std::string help = row.help;
            EXPECT_EQ(help.find(std::string(row.key) + ":"), std::string::npos) << help;
            EXPECT_EQ(help.find("the " + std::string(row.key) + " setting"), std::string::npos)
                << help;
        }
    }
    for (const char* key : {Settings::kImgSize,
                            Settings::kSaveDirectory,
                            Settings::kLevel,
                            Settings::kParallel,
                            Settings::kKeepFolders,
                            Settings::kClassic,
                            Settings::kLargestSrcsetOnly,
                            Settings::kRetryAfterCap,
                            Settings::kRequestRate,
                            Settings::kLimitRate,
                            Settings::kRobotsObey,
                            Settings::kCookiesFile,
                            Settings::kSaveCookiesFile,
                            Settings::kUserAgent,
                            Settings::kHeaders,
                            Settings::kLanguage,
                            Settings::kPictureSizeLimit,
                            Settings::kMinimumRate,
                            Settings::kMinimumRateTime,
                            Settings::kResumeWithoutValidators,
                            Settings::kServerTimestamps}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
}

// The defaults that the rows state are the crawl record's own.
TEST(OptionTable, CrawlRowsStoreTheirDefaultsAsTheRecordHasThem) {
    const CrawlSettings plain;
    CrawlSettings stored;
    stored.policy.retryAfterCap = std::chrono::seconds(-7);
    stored.policy.requestsPerSecond = -7;
    stored.policy.downloadBytesPerSecond = -7;
    stored.policy.pictureByteLimit = -7;
    stored.policy.minimumRate = -7;
    stored.policy.minimumRateWindow = std::chrono::seconds(-7);
    stored.policy.serverTimestamps = false;
    for (const OptionRow& row : OptionTable()) {
        if (row.store == nullptr) {
            continue;
        }
        EXPECT_NE(row.key, nullptr);
        EXPECT_NE(row.option, nullptr);
        if (!row.defaultText.empty()) {
            row.store(*ParseOption(row, row.defaultText).value, stored);
        }
    }
    EXPECT_EQ(stored.policy.retryAfterCap, plain.policy.retryAfterCap);
    EXPECT_EQ(stored.policy.requestsPerSecond, plain.policy.requestsPerSecond);
    EXPECT_EQ(stored.policy.downloadBytesPerSecond, plain.policy.downloadBytesPerSecond);
    // The bounds of one picture: 1 GiB, and 1 KiB per second over a minute.
    EXPECT_EQ(stored.policy.pictureByteLimit, plain.policy.pictureByteLimit);
    EXPECT_EQ(stored.policy.pictureByteLimit, std::int64_t{1} << 30);
    EXPECT_EQ(stored.policy.minimumRate, plain.policy.minimumRate);
    EXPECT_EQ(stored.policy.minimumRateWindow, plain.policy.minimumRateWindow);
    EXPECT_FALSE(plain.policy.resumeWithoutValidators);
    EXPECT_EQ(stored.policy.serverTimestamps, plain.policy.serverTimestamps);
    EXPECT_TRUE(plain.policy.serverTimestamps);
}

TEST(OptionTable, ParsersReadGoodTextsAndRefuseBadOnesNamingThem) {
    struct Case {
        const char* option;
        std::string text;
        const char* stored;  // the value as Config.ini stores it; nullptr: refused
        std::string error;   // part of the refusal
    };
    const std::vector<Case> cases = {
        {"--rate", "2.5", "2.5", ""},
        {"--rate", " 4 ", "4", ""},
        {"--rate", "0", "0", ""},
        {"--rate", "abc", nullptr, "\"abc\" is not a number of 0 or more (requests per second)"},
        {"--rate", "-1", nullptr, "\"-1\" is not"},
        {"--rate", "inf", nullptr, "\"inf\" is not"},
        {"--rate", "", nullptr, "\"\" is not"},
        {"--limit-rate", "200k", "204800", ""},
        {"--limit-rate", "1M", "1048576", ""},
        {"--limit-rate", "1000", "1000", ""},
        {"--limit-rate", "-1", nullptr, "\"-1\" is not a whole number from 0 to 1099511627776"},
        {"--limit-rate", "1.5k", nullptr, "\"1.5k\" is not"},
        {"--limit-rate", "k", nullptr, "\"k\" is not"},
        {"--limit-rate", "1099511627777", nullptr, "is not"},
        {"--max-picture-size", "0", "0", ""},
        {"--max-picture-size", "50m", "52428800", ""},
        {"--max-picture-size", "-1", nullptr, "\"-1\" is not a whole number from 0 to"},
        {"--min-rate", "2k", "2048", ""},
        {"--min-rate", "fast", nullptr, "\"fast\" is not"},
        {"--min-rate-time", "30", "30", ""},
        {"--min-rate-time", "86401", nullptr, "from 0 to 86400 (seconds)"},
        {"--resume-without-validators", "1", "1", ""},
        {"--parallel", "0x10", "16", ""},
        {"--parallel", "+5", "5", ""},
        {"--parallel", "--5", nullptr, "\"--5\" is not a whole number from 1 to 16"},
        {"--parallel", "0x", nullptr, "\"0x\" is not"},
        {"--min-size", "2147483", "2147483", ""},
        {"--min-size", "2147484", nullptr,
         "\"2147484\" is not a whole number from 0 to 2147483 (KB)"},
        {"--retry-after-cap", "abc", nullptr, "from 0 to 86400 (seconds)"},
        {"--depth", "99999999999", nullptr, "from 1 to 1073741824"},
        {"--robots-obey", "1", "1", ""},
        {"--robots-obey", "0", "0", ""},
        {"--robots-obey", "2", nullptr, "\"2\" is not 0 or 1"},
        {"--header", "X-Test: yes", "X-Test: yes", ""},
        {"--header", "NoColon", nullptr, "the header \"NoColon\" is not of the form"},
        {"--header", ": x", nullptr, "is not of the form"},
        {"--header", "Bad Name: x", nullptr, "the header name \"Bad Name\" holds a character"},
        {"--header", "A: b\r\nC: d", nullptr, "holds a line break"},
        {"--proxy", "proxy.lan:3128", "proxy.lan:3128", ""},
        {"--proxy", "nohost", nullptr, "expected HOST:PORT, got \"nohost\""},
        {"--proxy", "h:0", nullptr, "is not a number from 1 to 65535"},
        {"--proxy", "h:65536", nullptr, "is not a number from 1 to 65535"},
        {"--proxy", "h:+80", nullptr, "is not a number from 1 to 65535"},
        {"--link-scan", "site", "site", ""},
        {"--link-scan", "everything", nullptr, "\"everything\" is not one of all,site,path"},
        {"--cacert", "/nonexistent-korvel/ca.pem", nullptr,
         "the file \"/nonexistent-korvel/ca.pem\" does not exist"},
        {"--cacert", "/", nullptr, "\"/\" is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.text);
        const ParsedOption parsed = ParseOption(OptionRowOf(c.option), c.text);
        if (c.stored != nullptr) {
            ASSERT_TRUE(parsed.value) << parsed.error;
            EXPECT_EQ(OptionText(*parsed.value), c.stored);
            EXPECT_EQ(parsed.error, "");
        } else {
            EXPECT_FALSE(parsed.value);
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        }
    }
}

// Config.ini read through the table: what is not usable keeps its default.
TEST(OptionTable, ReadCrawlSettingsKeepsTheDefaultOfWhatItCannotUse) {
    struct Case {
        std::vector<std::pair<const char*, std::string>> file;
        CrawlSettings expected;
    };
    CrawlSettings polite;
    polite.policy.retryAfterCap = std::chrono::seconds(5);
    polite.policy.requestsPerSecond = 0.5;
    polite.policy.downloadBytesPerSecond = 200 * 1024;
    polite.policy.obeyRobots = true;
    polite.cookiesFile = "/home/u/cookies.txt";
    polite.userAgent = "Test/1";
    polite.headers = {"A: b", "C: d"};
    polite.policy.pictureByteLimit = 0;
    polite.policy.minimumRate = 512;
    polite.policy.minimumRateWindow = std::chrono::seconds(20);
    polite.policy.resumeWithoutValidators = true;
    polite.policy.serverTimestamps = false;
    const std::vector<Case> cases = {
        {{{"RetryAfterCap", "5"},
          {"RequestRate", "0.5"},
          {"LimitRate", "200k"},
          {"RobotsObey", "1"},
          {"CookiesFile", " /home/u/cookies.txt "},
          {"UserAgent", "Test/1"},
          {"Headers", "A: b\tno colon\t\tC: d"},
          {"PictureSizeLimit", "0"},
          {"MinimumRate", "512"},
          {"MinimumRateTime", "20"},
          {"ResumeWithoutValidators", "1"},
          {"ServerTimestamps", "0"}},
         polite},
        {{{"RetryAfterCap", "abc"},
          {"RequestRate", "abc"},
          {"LimitRate", "-1"},
          {"RobotsObey", "2"},
          {"UserAgent", "  "},
          {"PictureSizeLimit", "1 GB"},
          {"MinimumRate", "-5"},
          {"MinimumRateTime", "a minute"},
          {"ResumeWithoutValidators", "yes"},
          {"ServerTimestamps", "off"}},
         CrawlSettings{}},
    };
    for (const Case& c : cases) {
        MemorySettings settings;
        for (const auto& [key, value] : c.file) {
            settings.WriteString(Settings::kSection, key, value);
        }
        const CrawlSettings read = ReadCrawlSettings(settings);
        EXPECT_EQ(read.policy.retryAfterCap, c.expected.policy.retryAfterCap);
        EXPECT_EQ(read.policy.requestsPerSecond, c.expected.policy.requestsPerSecond);
        EXPECT_EQ(read.policy.downloadBytesPerSecond, c.expected.policy.downloadBytesPerSecond);
        EXPECT_EQ(read.policy.obeyRobots, c.expected.policy.obeyRobots);
        EXPECT_EQ(read.cookiesFile, c.expected.cookiesFile);
        EXPECT_EQ(read.saveCookiesFile, c.expected.saveCookiesFile);
        EXPECT_EQ(read.userAgent, c.expected.userAgent);
        EXPECT_EQ(read.headers, c.expected.headers);
        EXPECT_EQ(read.policy.pictureByteLimit, c.expected.policy.pictureByteLimit);
        EXPECT_EQ(read.policy.minimumRate, c.expected.policy.minimumRate);
        EXPECT_EQ(read.policy.minimumRateWindow, c.expected.policy.minimumRateWindow);
        EXPECT_EQ(read.policy.resumeWithoutValidators, c.expected.policy.resumeWithoutValidators);
        EXPECT_EQ(read.policy.serverTimestamps, c.expected.policy.serverTimestamps);
    }
}

TEST(OptionTable, NamesNotInTheTableAreAProgrammingFault) {
    EXPECT_THROW(SettingRow("NoSuchKey"), std::logic_error);
    EXPECT_THROW(OptionRowOf("--no-such-option"), std::logic_error);
    EXPECT_EQ(SettingRow(Settings::kRequestRate).option, std::string("--rate"));
    EXPECT_EQ(OptionRowOf("--min-size").key, std::string(Settings::kImgSize));
}

}  // namespace
}  // namespace korvel::core
