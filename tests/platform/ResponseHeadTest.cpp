#include "platform/ResponseHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::platform {
namespace {

ResponseHead HeadOf(const std::vector<std::string>& lines) {
    ResponseHead head;
    for (const auto& line : lines) {
        head.AddLine(line);
    }
    return head;
}

TEST(ResponseHead, KeepsOnlyTheLastResponseAsCrLfLines) {
    ResponseHead head;
    EXPECT_FALSE(head.AddLine("HTTP/1.1 302 Found\r\n"));
    EXPECT_FALSE(head.AddLine("Location: /b\r\n"));
    EXPECT_TRUE(head.AddLine("\r\n"));
    EXPECT_FALSE(head.AddLine("HTTP/1.0 200 OK\n"));  // bare LF is normalised
    EXPECT_FALSE(head.AddLine("Content-Type: text/html\n"));
    EXPECT_TRUE(head.AddLine("\n"));
    EXPECT_EQ(head.Raw(), "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    EXPECT_EQ(head.StatusCode(), 200);
    EXPECT_FALSE(head.Header("Location").has_value());
}

TEST(ResponseHead, FindsTheFirstHeaderOfANameIgnoringCase) {
    const auto head = HeadOf({"HTTP/1.1 200 OK", "content-TYPE:   text/html; charset=utf-8  ",
                              "Content-Type: text/plain", "X-Empty:", ""});
    EXPECT_EQ(head.ContentType(), "text/html; charset=utf-8");
    EXPECT_EQ(head.Header("x-empty"), "");
    EXPECT_FALSE(head.Header("Content").has_value());
    EXPECT_FALSE(head.Header("HTTP/1.1 200 OK").has_value());
}

TEST(ResponseHead, ContentLengthOnlyWhenAPlainDecimalNumber) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"Content-Length: 1234", 1234},
        {"Content-Length: 0", 0},
        {"Content-Length: 5000000000", 5000000000},
        {"Content-Length: -1", std::nullopt},
        {"Content-Length: 12abc", std::nullopt},
        {"Content-Length: ", std::nullopt},
        {"Content-Length: 99999999999999999999999", std::nullopt},
        {"X-Other: 1", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(HeadOf({"HTTP/1.1 200 OK", line, ""}).ContentLength(), expected) << line;
    }
}

TEST(ResponseHead, StatusCodeZeroForAMalformedStatusLine) {
    EXPECT_EQ(HeadOf({"HTTP/1.1 abc"}).StatusCode(), 0);
    EXPECT_EQ(HeadOf({"HTTP/1.1"}).StatusCode(), 0);
    EXPECT_EQ(HeadOf({"HTTP/2 404"}).StatusCode(), 404);
}

}  // namespace
}  // namespace korvel::platform
