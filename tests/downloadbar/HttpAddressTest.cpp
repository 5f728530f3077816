#include "downloadbar/HttpAddress.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korvel::downloadbar {
namespace {

struct AddressCase {
    const char* name;
    // Shown in test names instead of the raw bytes of the case.
    friend void PrintTo(const AddressCase& value, std::ostream* out) { *out << value.name; }
    const char* address;
    int serverPort;
    bool tls;
    const char* host;
    int port;
    const char* authority;
    const char* path;
};

class HttpAddressSplit : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HttpAddressSplit, GivesHostPortAndPath) {
    const AddressCase& c = GetParam();
    std::string error;
    const auto address = ParseHttpAddress(c.address, c.serverPort, error);
    ASSERT_TRUE(address) << error;
    EXPECT_EQ(address->tls, c.tls);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->authority, c.authority);
    EXPECT_EQ(address->path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HttpAddressSplit,
    ::testing::Values(AddressCase{"Plain", "http://example.com/pics/a.jpg", 80, false,
                                  "example.com", 80, "example.com:80", "pics/a.jpg"},
                      AddressCase{"SchemeInAnyCaseAndBlanks", "  HTTP://Example.com/a.jpg \t", 80,
                                  false, "Example.com", 80, "Example.com:80", "a.jpg"},
                      AddressCase{"NoScheme", "example.com/a.jpg", 80, false, "example.com", 80,
                                  "example.com:80", "a.jpg"},
                      AddressCase{"ServerPortWhenNoneWritten", "http://example.com/a.jpg", 8000,
                                  false, "example.com", 8000, "example.com:8000", "a.jpg"},
                      AddressCase{"WrittenPortWins", "http://example.com:8080/a.jpg", 80, false,
                                  "example.com", 8080, "example.com:8080", "a.jpg"},
                      AddressCase{"HttpsDefaultsTo443", "https://example.com/a.jpg", 80, true,
                                  "example.com", 443, "example.com:443", "a.jpg"},
                      AddressCase{"HttpsWrittenPort", "HTTPS://example.com:8443/a.jpg", 80, true,
                                  "example.com", 8443, "example.com:8443", "a.jpg"},
                      AddressCase{"Ipv6Literal", "http://[::1]:8080/a.jpg", 80, false, "::1", 8080,
                                  "[::1]:8080", "a.jpg"},
                      AddressCase{"NoPathAsksForTheRoot", "http://example.com", 80, false,
                                  "example.com", 80, "example.com:80", ""},
                      AddressCase{"QueryAndSchemeInPathKept", "http://e.com/get?u=http://x/y.jpg",
                                  80, false, "e.com", 80, "e.com:80", "get?u=http://x/y.jpg"},
                      AddressCase{"BlankInPathEscaped", "http://e.com/my pics/a b.jpg", 80, false,
                                  "e.com", 80, "e.com:80", "my%20pics/a%20b.jpg"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class HttpAddressRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(HttpAddressRefused, SaysWhy) {
    std::string error;
    EXPECT_FALSE(ParseHttpAddress(GetParam(), 80, error));
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, HttpAddressRefused,
                         ::testing::Values("http:///a.jpg", "http://e.com:0/a.jpg",
                                           "http://e.com:99999/a.jpg", "http://e.com:8x/a.jpg",
                                           "ftp://e.com/a.jpg", "http://e.com/a.jpg\r\nX-Evil: 1",
                                           "http://[::1/a.jpg", ""));

// Credentials in an address are its server's: taken apart from the host
// (percent escapes decoded), never repeated in a message.
TEST(HttpAddress, CredentialsInTheAddressAreKeptApartAndNeverRepeated) {
    struct Case {
        const char* address;
        const char* user;
        const char* password;
        const char* host;
    };
    for (const Case& c : {Case{"http://joe:secret@e.com/a.jpg", "joe", "secret", "e.com"},
                          Case{"http://joe@e.com:81/a.jpg", "joe", "", "e.com"},
                          Case{"https://j%40x:p%3Aw%25@[::1]/a.jpg", "j@x", "p:w%", "::1"},
                          Case{"http://a:b@c@e.com/a.jpg", "a", "b@c", "e.com"}}) {
        SCOPED_TRACE(c.address);
        std::string error;
        const auto address = ParseHttpAddress(c.address, 80, error);
        ASSERT_TRUE(address) << error;
        EXPECT_TRUE(address->hasUserInfo);
        EXPECT_EQ(address->user, c.user);
        EXPECT_EQ(address->password, c.password);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(AddressForMessages(c.address).find('@'), std::string::npos);
    }
    std::string error;
    EXPECT_FALSE(ParseHttpAddress("http://joe:secret@e.com:99999/a.jpg", 80, error));
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    EXPECT_FALSE(ParseHttpAddress("http://joe:secret@/a.jpg", 80, error));
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

TEST(HttpAddress, RefusesServerPortOutOfRangeWhenNoneWritten) {
    std::string error;
    EXPECT_FALSE(ParseHttpAddress("http://e.com/a.jpg", 70000, error));
    EXPECT_TRUE(ParseHttpAddress("http://e.com:81/a.jpg", 70000, error));
}

TEST(HttpAddress, ProxyHostDropsSchemeAndPath) {
    EXPECT_EQ(ProxyHostPart(" http://proxy.lan/ignored/path"), "proxy.lan");
    EXPECT_EQ(ProxyHostPart("proxy.lan"), "proxy.lan");
    EXPECT_EQ(ProxyHostPart("HTTP://10.0.0.1"), "10.0.0.1");
}

}  // namespace
}  // namespace korvel::downloadbar
