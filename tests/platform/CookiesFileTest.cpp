#include "platform/CookiesFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CookieJar.h"
#include "tests/support/ChildProcess.h"

namespace korvel::platform {
namespace {

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
        .string();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CookiesFile, ReadsLinesAsBrowsersExportThem) {
    const std::string path = TempPath("cookies.txt");
    WriteText(path,
              "# Netscape HTTP Cookie File\n"
              "\n"
              ".example.com\tTRUE\t/\tFALSE\t2000000000\tsid\tabc\r\n"
              "#HttpOnly_shop.example.com\tFALSE\t/cart\tTRUE\t0\ttoken\tx=y\n"
              "example.org\tfalse\t/\tfalse\t0\tempty\n");
    std::vector<CookieRecord> cookies;
    std::string error;
    ASSERT_TRUE(ReadCookiesFile(path, cookies, error)) << error;
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0],
              (CookieRecord{"example.com", true, "/", false, 2000000000, "sid", "abc"}));
    EXPECT_EQ(cookies[1],
              (CookieRecord{"shop.example.com", false, "/cart", true, 0, "token", "x=y", true}));
    EXPECT_EQ(cookies[2].value, "");
    std::remove(path.c_str());
}

TEST(CookiesFile, ABadLineIsNamedWithTheFileAndItsNumber) {
    struct Case {
        std::string line;
        std::string says;
    };
    const Case cases[] = {
        {"example.com TRUE / FALSE 0 a b", "expected 7 fields separated by tabs"},
        {"example.com\tYES\t/\tFALSE\t0\ta\tb", "the subdomains field is \"YES\""},
        {"example.com\tTRUE\tpath\tFALSE\t0\ta\tb", "does not begin with /"},
        {"example.com\tTRUE\t/\tFALSE\tnever\ta\tb", "the expiry \"never\""},
        {"example.com\tTRUE\t/\t1\t0\ta\tb", "the secure field is \"1\""},
        {"\tTRUE\t/\tFALSE\t0\ta\tb", "the domain is empty"},
        {"example.com\tTRUE\t/\tFALSE\t0\t\tb", "no name"},
    };
    const std::string path = TempPath("bad-cookies.txt");
    for (const Case& c : cases) {
        WriteText(path, "# Netscape HTTP Cookie File\n\nok.com\tFALSE\t/\tFALSE\t0\ta\tb\n" +
                            c.line + "\n");
        std::vector<CookieRecord> cookies;
        std::string error;
        EXPECT_FALSE(ReadCookiesFile(path, cookies, error)) << c.line;
        EXPECT_NE(error.find("\"" + path + "\" line 4: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    std::remove(path.c_str());
    std::vector<CookieRecord> cookies;
    std::string error;
    EXPECT_FALSE(ReadCookiesFile(path, cookies, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(CookiesFile, CookiesGoToTheirHostPathAndSchemeOnly) {
    const std::vector<CookieRecord> cookies = {
        {"example.com", true, "/", false, 0, "site", "1"},
        {"shop.example.com", false, "/cart", false, 0, "cart", "2"},
        {"shop.example.com", false, "/", true, 0, "safe", "3"},
        {"example.com", false, "/", false, 1000, "old", "4"},
    };
    struct Case {
        std::string url;
        std::string header;
    };
    const Case cases[] = {
        {"http://example.com/", "site=1"},
        {"http://www.example.com/a", "site=1"},
        {"http://shop.example.com/cart/x?y", "cart=2; site=1"},  // longer path first
        {"http://shop.example.com/cart", "cart=2; site=1"},
        {"http://shop.example.com/cartoon", "site=1"},  // not under /cart
        {"https://shop.example.com/", "site=1; safe=3"},
        {"http://SHOP.example.com:8080/", "site=1"},
        {"http://notexample.com/", ""},    // not under the domain
        {"http://example.com.evil/", ""},  // nor this
        {"http://other.org/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CookieHeaderFor(cookies, c.url, 2000), c.header) << c.url;
    }
}

TEST(CookiesFile, WrittenFileReadsBackAndTheJarKeepsEveryCookie) {
    const std::vector<CookieRecord> cookies = {
        {"example.com", true, "/", false, 2000000000, "site", "1"},
        {"shop.example.com", false, "/cart", true, 0, "cart", "2", true},
    };
    CookieJar jar;
    jar.Add(cookies);
    const auto held = jar.Records();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(jar.HeaderFor("https://shop.example.com/cart/a"), "cart=2; site=1");
    EXPECT_EQ(jar.HeaderFor("http://other.example.org/"), "");

    const std::string path = TempPath("saved-cookies.txt");
    std::string error;
    ASSERT_TRUE(WriteCookiesFile(path, held, error)) << error;
    std::vector<CookieRecord> back;
    ASSERT_TRUE(ReadCookiesFile(path, back, error)) << error;
    EXPECT_EQ(back.size(), 2u);
    for (const CookieRecord& cookie : cookies) {
        EXPECT_NE(std::find(back.begin(), back.end(), cookie), back.end()) << cookie.name;
    }
    std::remove(path.c_str());
    EXPECT_FALSE(WriteCookiesFile("/nonexistent-folder/c.txt", held, error));
    EXPECT_NE(error.find("/nonexistent-folder/c.txt"), std::string::npos);
}

// A link to /dev/zero was read for minutes into gigabytes, and a FIFO held
// the program before its scan: both are refused at once, with the file named.
TEST(CookiesFile, OnlyASmallRegularFileIsRead) {
    const std::string folder = test::MakeTempDir("korvel-cookies");
    const std::string zero = folder + "/zero.txt";
    const std::string fifo = folder + "/fifo.txt";
    const std::string large = folder + "/large.txt";
    const std::string exact = folder + "/exact.txt";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Comment lines of 1 MiB: the size alone decides.
    std::string comments;
    while (comments.size() < kMaxCookiesFileSize) {
        comments += "#" + std::string(1024 * 1024 - 2, 'x') + "\n";
    }
    ASSERT_EQ(comments.size(), kMaxCookiesFileSize);
    WriteText(exact, comments);
    WriteText(large, comments + "\n");
    struct Case {
        std::string path;
        std::string says;  // "" when the file is read
    };
    const Case cases[] = {
        {zero, "is not a regular file"},
        {fifo, "is not a regular file"},
        {folder, "is not a regular file"},
        {large, "is larger than 16 MiB"},
        {exact, ""},
        {folder + "/missing.txt", "No such file"},
    };
    for (const Case& c : cases) {
        std::vector<CookieRecord> cookies;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadCookiesFile(c.path, cookies, error), c.says.empty()) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
        if (!c.says.empty()) {
            EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    test::RemoveTree(folder);
}

// The saved cookies are the user's logins: the owner's only, and a link
// planted where the writer puts its temporary file is never written through.
TEST(CookiesFile, SavedFileIsTheOwnersOnlyAndFollowsNoPlantedLink) {
    const std::string folder = test::MakeTempDir("korvel-cookies");
    const std::string path = folder + "/cookies.txt";
    const std::string victim = folder + "/victim.txt";
    WriteText(victim, "untouched");
    WriteText(path, "# an older file, readable by all\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".part").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp").c_str()), 0);

    const ::mode_t oldMask = ::umask(022);
    std::string error;
    const bool written = WriteCookiesFile(
        path, {{"example.com", false, "/", true, 0, "sid", "secret-session"}}, error);
    ::umask(oldMask);
    ASSERT_TRUE(written) << error;

    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(test::ReadFile(victim), "untouched");
    std::vector<CookieRecord> back;
    ASSERT_TRUE(ReadCookiesFile(path, back, error)) << error;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].value, "secret-session");
    // Nothing left behind but the file and the planted links.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cookies.txt", "cookies.txt.part", "cookies.txt.tmp",
                                               "victim.txt"}));
    test::RemoveTree(folder);
}

}  // namespace
}  // namespace korvel::platform
