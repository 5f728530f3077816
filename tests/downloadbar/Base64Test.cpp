/*
 * Checks MIME Base64 encoding against fixed inputs: padding, binary bytes including a zero, and
 * the break into a new line after 76 characters. It also checks that the proxy credentials line
 * uses Base64 without any such break, keeping the colon even with an empty password.
 */
#include "platform/Base64.h"

#include <gtest/gtest.h>

#include "downloadbar/HttpRequest.h"

namespace korvel {
namespace {

struct Base64Case {
    std::string input;
    std::string encoded;
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

class Base64Mime : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Mime, Encodes) {
    EXPECT_EQ(platform::EncodeBase64Mime(GetParam().input), GetParam().encoded);
}

// At 57 bytes the output is exactly 76 characters with no trailing CRLF; one byte more puts "YQ=="
// after a CRLF.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Base64Mime,
    ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                      Base64Case{"foo", "Zm9v"}, Base64Case{"user:", "dXNlcjo="},
                      Base64Case{std::string("\xff\x00\xfe", 3), "/wD+"},
                      // 57 bytes fill one line of 76; the 58th starts a new line.
                      Base64Case{std::string(57, 'a'), Repeat("YWFh", 19)},
                      Base64Case{std::string(58, 'a'), Repeat("YWFh", 19) + "\r\nYQ=="}));

// "bob:" is four bytes, which encode to the eight characters "Ym9iOg==".
TEST(ProxyAuthorization, EmptyPasswordStillSendsTheColon) {
    EXPECT_EQ(downloadbar::ProxyAuthorizationLine("bob", ""),
              "Proxy-Authorization: Basic Ym9iOg==\r\n");
}

// 40 + 1 + 40 = 81 bytes make 27 groups, that is 108 characters, more than 76, yet the only CRLF
// must be the one ending the header.
TEST(ProxyAuthorization, LongCredentialsStayOnOneHeaderLine) {
    const std::string line =
        downloadbar::ProxyAuthorizationLine(std::string(40, 'u'), std::string(40, 'p'));
    EXPECT_EQ(line.find("\r\n"), line.size() - 2);
    EXPECT_EQ(line.size(), std::string("Proxy-Authorization: Basic \r\n").size() + 108);
}

}  // namespace
}  // namespace korvel
