#include "platform/CookiesFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CookieJar.h"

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

}  // namespace
}  // namespace korvel::platform
